// Workbook::SaveXlsx for the host: the writer lives in the module
// tarvonel-xlsx.so. A missing module raises error 429 with its path.
#include "backends/spreadsheet/xlsx_module.h"
#include "core/modules.h"

namespace tarvonel::spreadsheet {

void Workbook::SaveXlsx(const std::string& path) const { LoadModule<XlsxModule>("xlsx").save(*this, path); }

}  // namespace tarvonel::spreadsheet
