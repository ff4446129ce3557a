// Spreadsheet automation: the application reached by the class name
// "Excel.Application", with the members the grid export uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/object.h"
#include "core/variant.h"

namespace tarvonel {

inline constexpr char kSpreadsheetClassName[] = "Excel.Application";

namespace err {
// The application's own "application-defined or object-defined error".
inline constexpr int32_t kSpreadsheet = 1004;
}  // namespace err

namespace excel {

// Horizontal alignment constants.
inline constexpr int32_t kAlignCenter = -4108;
inline constexpr int32_t kAlignRight = -4152;
inline constexpr int32_t kAlignLeft = -4131;

// File formats for SaveAs.
inline constexpr int32_t kFormatWorkbookDefault = 51;  // Open XML workbook (.xlsx)
inline constexpr int32_t kFormatExcel8 = 56;           // Excel 97-2003 workbook (.xls)

class Font : public Object {
 public:
  virtual void SetBold(bool bold) = 0;
};

// A cell, or a whole column.
class Range : public Object {
 public:
  // Empty or Null clears the cell; a Date gets a date format when the cell
  // has none. Error 13 for objects and arrays.
  virtual void SetValue(const Variant& value) = 0;
  virtual void SetNumberFormat(const std::string& format) = 0;
  virtual std::shared_ptr<Font> GetFont() = 0;
  // One of the kAlign constants; error 1004 for any other value.
  virtual void SetHorizontalAlignment(int32_t alignment) = 0;
  // Fits the width of the range's columns to their contents as they are now.
  virtual void AutoFit() = 0;
  virtual void Select() = 0;
};

class Worksheet : public Object {
 public:
  // 1-based row and column; error 1004 outside the sheet.
  virtual std::shared_ptr<Range> Cells(int32_t row, int32_t column) = 0;
  virtual std::shared_ptr<Range> Columns(int32_t column) = 0;
  // A cell by its A1 reference.
  virtual std::shared_ptr<Range> GetRange(const std::string& reference) = 0;
};

class Workbook : public Object {
 public:
  virtual std::shared_ptr<Worksheet> ActiveSheet() = 0;
  // Writes the workbook to `filename`, whole or not at all; without a format
  // in the default workbook format. Error 1004 when it cannot be written.
  virtual void SaveAs(const std::string& filename, std::optional<int32_t> fileFormat = {}) = 0;
  // Closes the workbook; with saveChanges False unsaved changes are dropped.
  virtual void Close(std::optional<bool> saveChanges = {}) = 0;
};

class Workbooks : public Object {
 public:
  // A new workbook with one sheet, made the active one.
  virtual std::shared_ptr<Workbook> Add() = 0;
};

class Application : public Object {
 public:
  virtual std::shared_ptr<Workbooks> GetWorkbooks() = 0;
  // The active workbook, or nullptr when none is open.
  virtual std::shared_ptr<Workbook> ActiveWorkbook() = 0;
  // Closes every workbook without saving and ends the application; a running
  // instance is no longer found after it.
  virtual void Quit() = 0;
};

}  // namespace excel
}  // namespace tarvonel
