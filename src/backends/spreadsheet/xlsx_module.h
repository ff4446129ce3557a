// The .xlsx writer as a module (tarvonel-xlsx.so): libxlsxwriter is loaded
// only when a workbook is saved as .xlsx.
#pragma once

#include <string>

#include "backends/spreadsheet/workbook.h"

namespace tarvonel::spreadsheet {

struct XlsxModule {
  void (*save)(const Workbook& workbook, const std::string& path);
};

}  // namespace tarvonel::spreadsheet
