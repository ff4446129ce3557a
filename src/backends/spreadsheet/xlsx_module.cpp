// The module side: the writer of xlsx_writer.cpp.
#include "backends/spreadsheet/xlsx_module.h"

#include "core/modules.h"

namespace tarvonel::spreadsheet {
namespace {

void Save(const Workbook& workbook, const std::string& path) { workbook.SaveXlsx(path); }

const XlsxModule kTable{&Save};

}  // namespace
}  // namespace tarvonel::spreadsheet

TARVONEL_MODULE(xlsx, tarvonel::spreadsheet::kTable)
