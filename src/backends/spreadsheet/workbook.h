// The in-memory workbook: sheets of cells with typed values, number formats,
// bold and alignment, fitted column widths, and the writers to .xlsx and to
// the classic Excel 97-2003 .xls. Positions are 0-based here.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tarvonel::spreadsheet {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;
// The classic format's own limits.
inline constexpr int32_t kMaxXlsRows = 65536;
inline constexpr int32_t kMaxXlsColumns = 256;
// Longest cell text, in UTF-16 units.
inline constexpr size_t kMaxTextLength = 32767;
// Longest number format, in UTF-16 units, as Excel allows; the .xls format
// record holds no more.
inline constexpr size_t kMaxNumberFormatLength = 255;
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr char kGeneral[] = "General";

enum class Align : uint8_t { General, Left, Center, Right };

struct CellStyle {
  std::string numberFormat = kGeneral;
  bool bold = false;
  Align align = Align::General;
  bool operator==(const CellStyle&) const = default;
};

// What a cell holds: nothing, a number, a text or a Boolean.
using CellValue = std::variant<std::monostate, double, std::string, bool>;

class Workbook;

class Worksheet {
 public:
  enum class Kind : uint8_t { Absent, Blank, Number, Text, Boolean };
  // Compact storage: a text lives in the workbook's text pool.
  struct Cell {
    double number = 0;
    uint32_t text = 0;
    uint16_t style = 0;
    Kind kind = Kind::Absent;
  };
  struct Column {
    std::optional<double> width;  // in characters; none for the default
    uint16_t style = 0;           // taken by cells created in the column
  };

  const std::string& Name() const { return name_; }

  // Value writers; an empty text empties the cell, any other keeps every
  // character (NUL and control characters included). Error 1004 outside the
  // sheet or for a text longer than kMaxTextLength; error 6 for a number that
  // is not finite.
  void SetNumber(int32_t row, int32_t col, double value);
  void SetText(int32_t row, int32_t col, std::string_view value);
  void SetBoolean(int32_t row, int32_t col, bool value);
  void SetValue(int32_t row, int32_t col, const CellValue& value);
  // Removes the value and keeps the cell's format.
  void ClearValue(int32_t row, int32_t col);

  CellValue Value(int32_t row, int32_t col) const;
  const CellStyle& Style(int32_t row, int32_t col) const;
  // Error 1004 for a format longer than kMaxNumberFormatLength or holding a
  // control character, U+FFFE, U+FFFF or bytes that are not UTF-8.
  void SetNumberFormat(int32_t row, int32_t col, std::string_view format);
  void SetBold(int32_t row, int32_t col, bool bold);
  void SetAlign(int32_t row, int32_t col, Align align);

  // Column formats reach the cells the column holds now and the cells
  // created in it later, as a whole-column format does.
  void SetColumnNumberFormat(int32_t col, std::string_view format);
  void SetColumnBold(int32_t col, bool bold);
  void SetColumnAlign(int32_t col, Align align);
  const CellStyle& ColumnStyle(int32_t col) const;

  // Width in characters of the default font; nullopt for the default width.
  std::optional<double> ColumnWidth(int32_t col) const;
  void SetColumnWidth(int32_t col, double width);
  // Fits the column to the widest text its cells show now; a column with
  // nothing to show goes back to the default width.
  void AutoFitColumn(int32_t col);

  void Select(int32_t row, int32_t col);
  std::pair<int32_t, int32_t> Selection() const { return selection_; }

  // One past the last row and column holding a cell.
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  int32_t ColumnCount() const;

  // Raw access for the writers.
  const std::vector<Cell>& RowCells(int32_t row) const { return rows_[row]; }
  const std::vector<Column>& Columns() const { return columns_; }

 private:
  friend class Workbook;
  Worksheet(Workbook& book, std::string name) : book_(&book), name_(std::move(name)) {}

  Cell& Touch(int32_t row, int32_t col);
  // Error 1004 for a format no workbook file can hold (see SetNumberFormat).
  static void CheckNumberFormat(std::string_view format);
  const Cell* Find(int32_t row, int32_t col) const;
  void Restyle(Cell& cell, CellStyle style);
  template <class Change>
  void ChangeColumn(int32_t col, Change change);

  Workbook* book_;
  std::string name_;
  std::vector<std::vector<Cell>> rows_;
  std::vector<Column> columns_;
  std::pair<int32_t, int32_t> selection_{0, 0};
  struct FormatEdge {
    uint16_t from;
    std::string format;
    uint16_t to;
  };
  std::vector<FormatEdge> formatEdges_;
};

class Workbook {
 public:
  Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Error 1004 for an empty name, one longer than 31 characters, one with
  // any of : \ / ? * [ ], a control character, U+FFFE, U+FFFF or bytes that
  // are not UTF-8, one starting or ending with ', or one already used
  // (letter case ignored).
  Worksheet& AddSheet(const std::string& name);
  size_t SheetCount() const { return sheets_.size(); }
  Worksheet& Sheet(size_t index) { return *sheets_.at(index); }
  const Worksheet& Sheet(size_t index) const { return *sheets_.at(index); }

  // Write the file whole or not at all (temp file beside it, then rename;
  // nothing is written anywhere else). Error 1004 with the reason when it
  // cannot be written; the classic format refuses sheets beyond its 65536
  // rows and 256 columns rather than cut them. .xlsx keeps every number's
  // exact double and every text's characters (control characters in the
  // format's _xHHHH_ form).
  void SaveXlsx(const std::string& path) const;
  void SaveXls(const std::string& path) const;

  // Styles and texts shared by the sheets.
  const CellStyle& StyleAt(uint16_t index) const { return styles_[index]; }
  size_t StyleCount() const { return styles_.size(); }
  uint16_t InternStyle(const CellStyle& style);
  const std::string& TextAt(uint32_t index) const { return texts_[index]; }

 private:
  friend class Worksheet;
  uint32_t StoreText(std::string_view text, const Worksheet::Cell& previous);
  void ReleaseText(const Worksheet::Cell& cell);

  std::vector<std::unique_ptr<Worksheet>> sheets_;
  std::vector<CellStyle> styles_;
  std::unordered_map<std::string, uint16_t> styleIndex_;
  // A deque: a large sheet's texts grow without being moved to a buffer
  // twice the size, which would hold both for a moment.
  std::deque<std::string> texts_;
  std::vector<uint32_t> freeTexts_;
};

}  // namespace tarvonel::spreadsheet
