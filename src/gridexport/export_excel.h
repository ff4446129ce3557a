// Copies a report-control grid into a new workbook of the spreadsheet
// application and saves it.
#pragma once

#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/variant.h"
#include "platform/platform.h"

namespace tarvonel {

inline constexpr char kExportToExcelTitle[] = "Export to Excel";

class cVwXtExportExcel {
 public:
  // Uses the factory (the spreadsheet application), the message boxes and
  // the regional formats of the bundle.
  explicit cVwXtExportExcel(const Platform& platform) : platform_(platform) {}

  // Writes the shown columns of `rpc` (a bold header row, then one row per
  // exported record) to `filename`: the default workbook format when the
  // name ends in "xlsx" in any letter case, else the Excel 97-2003 format.
  // `ExportOnlySelected` keeps only the records whose row is selected.
  // `FormatCols`, when given, holds a number format per grid column (by
  // position); without it numbers get "#.00" and texts "@". `IgnoreCols` is
  // accepted and not used. Any error is shown in a message box titled
  // "Export to Excel"; none reaches the caller.
  void ExportToExcel(const DispatchPtr& rpc, const std::string& filename, bool ExportOnlySelected,
                     const Variant& IgnoreCols, const std::vector<std::string>* FormatCols);

 private:
  const Platform& platform_;
};

}  // namespace tarvonel
