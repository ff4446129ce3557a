/*
 * Keeps a workbook's sheets, its interned cell styles and a pooled text store, and lets each
 * worksheet set cell values and styles within the limits that workbook files impose. A cell refers
 * to its style by a 16-bit index into the workbook's style list and to its text by a slot in the
 * text pool; a slot freed when a cell stops holding text is reused by the next new text.
 * Worksheets store rows as vectors of cells that grow on demand: Absent marks a position never
 * touched, and Blank one that exists but holds no value. Column settings hold a default style for
 * cells made later and an optional width.
 */
#include "backends/spreadsheet/workbook.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "backends/spreadsheet/number_format.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/spreadsheet.h"

namespace tarvonel::spreadsheet {
namespace {

// Rows and columns are 0-based and must lie below kMaxRows and kMaxColumns.
void CheckPosition(int32_t row, int32_t col) {
  if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
    Raise(err::kSpreadsheet, "A célula está fora dos limites da folha", "Workbook");
}

// Whether a name or a format holds what no workbook file can: a control
// character, U+FFFE or U+FFFF (none of them allowed in XML 1.0), or bytes
// that are not UTF-8.
bool HasUnwritableCharacter(std::string_view s) {
  // Invalid UTF-8 is rejected first, so the byte scan below only meets well-formed sequences.
  // Bytes below 0x20 include tab and newline.
  if (!text::IsValidUtf8(s)) return true;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20) return true;
    // EF BF BE and EF BF BF are the UTF-8 forms of U+FFFE and U+FFFF.
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF))
      return true;
  }
  return false;
}

// Example: format "0.00", bold, and an alignment whose value is 2 give "0.00", a NUL, '1' and '2'.
// The bold and alignment parts have a fixed length after the separator.
std::string StyleKey(const CellStyle& s) {
  std::string key = s.numberFormat;
  key += '\0';
  key += s.bold ? '1' : '0';
  key += static_cast<char>('0' + static_cast<int>(s.align));
  return key;
}

}  // namespace

// ---- Workbook -------------------------------------------------------------

Workbook::Workbook() { InternStyle(CellStyle{}); }

// Every spelling of general is stored as kGeneral, so "" and "general" share one style. Index 0 is
// the default style that the constructor interns. At most 0xFFFF styles exist, so every index fits
// in 16 bits.
uint16_t Workbook::InternStyle(const CellStyle& style) {
  CellStyle normal = style;
  if (IsGeneralFormat(normal.numberFormat)) normal.numberFormat = kGeneral;
  const std::string key = StyleKey(normal);
  const auto it = styleIndex_.find(key);
  if (it != styleIndex_.end()) return it->second;
  if (styles_.size() >= 0xFFFF)
    Raise(err::kSpreadsheet, "Demasiados formatos de célula diferentes", "Workbook");
  styles_.push_back(std::move(normal));
  const auto index = static_cast<uint16_t>(styles_.size() - 1);
  styleIndex_.emplace(key, index);
  return index;
}

// A cell that already holds text rewrites its own slot; otherwise a freed slot is reused before
// the pool grows. The previous cell must be passed before its kind changes.
uint32_t Workbook::StoreText(std::string_view value, const Worksheet::Cell& previous) {
  if (previous.kind == Worksheet::Kind::Text) {
    texts_[previous.text].assign(value);
    return previous.text;
  }
  if (!freeTexts_.empty()) {
    const uint32_t slot = freeTexts_.back();
    freeTexts_.pop_back();
    texts_[slot].assign(value);
    return slot;
  }
  texts_.emplace_back(value);
  return static_cast<uint32_t>(texts_.size() - 1);
}

// Frees the text's memory and offers the slot for reuse. The caller must change the cell's kind at
// once, since the slot may be handed to another cell. Cells that hold no text are ignored.
void Workbook::ReleaseText(const Worksheet::Cell& cell) {
  if (cell.kind != Worksheet::Kind::Text) return;
  texts_[cell.text].clear();
  texts_[cell.text].shrink_to_fit();
  freeTexts_.push_back(cell.text);
}

Worksheet& Workbook::AddSheet(const std::string& name) {
  // Excel's rules: quotes delimit a sheet's name in references, so none at
  // its ends.
  const bool badName = name.empty() || HasUnwritableCharacter(name) || text::Len(name) > 31 ||
                       name.find_first_of(":\\/?*[]") != std::string::npos || name.front() == '\'' ||
                       name.back() == '\'';
  if (badName) Raise(err::kSpreadsheet, "Nome de folha inválido: " + name, "Workbook");
  for (const auto& sheet : sheets_)
    if (text::EqualsIgnoreCase(sheet->Name(), name))
      Raise(err::kSpreadsheet, "Já existe uma folha com o nome " + name, "Workbook");
  sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, name)));
  return *sheets_.back();
}

// ---- Worksheet ------------------------------------------------------------

Worksheet::Cell& Worksheet::Touch(int32_t row, int32_t col) {
  // Makes the cell exist, creating rows and cells up to its position; every cell filled in by the
  // resize starts Absent.
  CheckPosition(row, col);
  if (row >= static_cast<int32_t>(rows_.size())) rows_.resize(row + 1);
  auto& cells = rows_[row];
  // A new row is most likely as wide as the one above: room for that at
  // once, where growing cell by cell would leave it with up to twice.
  if (cells.empty() && row > 0) cells.reserve(std::max<size_t>(rows_[row - 1].size(), col + 1));
  if (col >= static_cast<int32_t>(cells.size())) cells.resize(col + 1);
  Cell& cell = cells[col];
  // Only the first touch takes the column's default style (0 without column settings); later
  // touches keep the cell's own style.
  if (cell.kind == Kind::Absent) {
    cell.kind = Kind::Blank;
    cell.style = col < static_cast<int32_t>(columns_.size()) ? columns_[col].style : 0;
  }
  return cell;
}

// Returns null for negative positions, positions past the stored rows or cells, and Absent cells;
// there is no check against the sheet limits.
const Worksheet::Cell* Worksheet::Find(int32_t row, int32_t col) const {
  if (row < 0 || col < 0 || row >= static_cast<int32_t>(rows_.size())) return nullptr;
  const auto& cells = rows_[row];
  if (col >= static_cast<int32_t>(cells.size()) || cells[col].kind == Kind::Absent) return nullptr;
  return &cells[col];
}

// The widest row vector, so a cleared cell that is now Blank still counts.
int32_t Worksheet::ColumnCount() const {
  size_t count = 0;
  for (const auto& cells : rows_) count = std::max(count, cells.size());
  return static_cast<int32_t>(count);
}

void Worksheet::SetNumber(int32_t row, int32_t col, double value) {
  // Infinities and NaN raise an overflow before the cell is touched, leaving it unchanged.
  if (!std::isfinite(value)) Raise(err::kOverflow);
  Cell& cell = Touch(row, col);
  book_->ReleaseText(cell);
  cell.kind = Kind::Number;
  cell.number = value;
}

void Worksheet::CheckNumberFormat(std::string_view format) {
  // A UTF-16 text is never longer than its UTF-8 bytes, so it is converted only when the byte
  // length is already over the limit.
  if (format.size() > kMaxNumberFormatLength && text::ToUtf16(format).size() > kMaxNumberFormatLength)
    Raise(err::kSpreadsheet, "Um formato de número não pode ter mais de 255 caracteres", "Workbook");
  if (HasUnwritableCharacter(format))
    Raise(err::kSpreadsheet, "Um formato de número tem um carácter que um livro não guarda", "Workbook");
}

void Worksheet::SetText(int32_t row, int32_t col, std::string_view value) {
  // An empty text leaves the cell empty, as typing nothing into it does.
  if (value.empty()) {
    // Touching first makes the cell exist, so it ends Blank and keeps its style.
    Touch(row, col);
    ClearValue(row, col);
    return;
  }
  if (value.size() > kMaxTextLength && text::ToUtf16(value).size() > kMaxTextLength)
    Raise(err::kSpreadsheet, "Uma célula não pode ter mais de 32767 caracteres", "Workbook");
  Cell& cell = Touch(row, col);
  // Valid UTF-8 is stored as given; other bytes are first converted through UTF-16.
  const std::string clean = text::IsValidUtf8(value) ? std::string(value)
                                                      : text::FromUtf16(text::ToUtf16(value));
  // The cell is passed while it may still be Text, so its own slot is reused.
  cell.text = book_->StoreText(clean, cell);
  cell.kind = Kind::Text;
}

void Worksheet::SetBoolean(int32_t row, int32_t col, bool value) {
  Cell& cell = Touch(row, col);
  book_->ReleaseText(cell);
  cell.kind = Kind::Boolean;
  // Booleans share the number field: 1 for true, 0 for false.
  cell.number = value ? 1 : 0;
}

void Worksheet::SetValue(int32_t row, int32_t col, const CellValue& value) {
  if (std::holds_alternative<double>(value)) return SetNumber(row, col, std::get<double>(value));
  if (std::holds_alternative<std::string>(value))
    return SetText(row, col, std::get<std::string>(value));
  if (std::holds_alternative<bool>(value)) return SetBoolean(row, col, std::get<bool>(value));
  // Any other alternative clears the cell.
  ClearValue(row, col);
}

// Nothing is created: a cell that was never made stays Absent, and an existing one becomes Blank
// while keeping its style.
void Worksheet::ClearValue(int32_t row, int32_t col) {
  CheckPosition(row, col);
  if (row >= static_cast<int32_t>(rows_.size()) || col >= static_cast<int32_t>(rows_[row].size()))
    return;
  Cell& cell = rows_[row][col];
  if (cell.kind == Kind::Absent) return;
  book_->ReleaseText(cell);
  cell.kind = Kind::Blank;
}

// Absent cells and positions outside the stored cells answer an empty CellValue.
CellValue Worksheet::Value(int32_t row, int32_t col) const {
  const Cell* cell = Find(row, col);
  if (cell == nullptr) return {};
  switch (cell->kind) {
    case Kind::Number: return cell->number;
    case Kind::Text: return book_->TextAt(cell->text);
    case Kind::Boolean: return cell->number != 0;
    default: return {};
  }
}

// A missing cell reports the style it would take on its first touch.
const CellStyle& Worksheet::Style(int32_t row, int32_t col) const {
  const Cell* cell = Find(row, col);
  if (cell != nullptr) return book_->StyleAt(cell->style);
  return ColumnStyle(col);
}

void Worksheet::Restyle(Cell& cell, CellStyle style) { cell.style = book_->InternStyle(style); }

// formatEdges_ remembers, for each (starting style, format) pair, the style that results, so a hit
// skips both the format check and interning. Interning never changes an existing index, so a
// remembered edge stays correct.
void Worksheet::SetNumberFormat(int32_t row, int32_t col, std::string_view format) {
  // Cell after cell gets the same few formats: remember where each leads
  // (a format found there has been checked).
  const Cell* existing = Find(row, col);
  // The starting style is the one Touch would give, so a lookup for a new cell matches the edge
  // recorded for its column's style.
  uint16_t style = existing != nullptr ? existing->style : 0;
  if (existing == nullptr && col >= 0 && col < static_cast<int32_t>(columns_.size())) style = columns_[col].style;
  for (const auto& edge : formatEdges_)
    if (edge.from == style && edge.format == format) {
      Touch(row, col).style = edge.to;
      return;
    }
  CheckNumberFormat(format);
  Cell& cell = Touch(row, col);
  CellStyle s = book_->StyleAt(cell.style);
  s.numberFormat = format;
  const uint16_t from = cell.style;
  Restyle(cell, std::move(s));
  // Holds at most 64 edges; the oldest is dropped first.
  if (formatEdges_.size() >= 64) formatEdges_.erase(formatEdges_.begin());
  formatEdges_.push_back({from, std::string(format), cell.style});
}

// Copies the cell's current style, changes one field and interns the result; SetAlign does the
// same.
void Worksheet::SetBold(int32_t row, int32_t col, bool bold) {
  Cell& cell = Touch(row, col);
  CellStyle s = book_->StyleAt(cell.style);
  s.bold = bold;
  Restyle(cell, std::move(s));
}

void Worksheet::SetAlign(int32_t row, int32_t col, Align align) {
  Cell& cell = Touch(row, col);
  CellStyle s = book_->StyleAt(cell.style);
  s.align = align;
  Restyle(cell, std::move(s));
}

// Changes the column's default style and that of every existing cell in the column, while Absent
// cells are left alone. The mapping means each distinct old style is interned only once, e.g.
// twice for a column whose cells use styles 0 and 3.
template <class Change>
void Worksheet::ChangeColumn(int32_t col, Change change) {
  CheckPosition(0, col);
  if (col >= static_cast<int32_t>(columns_.size())) columns_.resize(col + 1);
  // The cells of a column share few styles: map each old one once.
  std::map<uint16_t, uint16_t> mapped;
  auto restyle = [&](uint16_t old) {
    const auto it = mapped.find(old);
    if (it != mapped.end()) return it->second;
    CellStyle s = book_->StyleAt(old);
    change(s);
    const uint16_t fresh = book_->InternStyle(s);
    mapped.emplace(old, fresh);
    return fresh;
  };
  columns_[col].style = restyle(columns_[col].style);
  for (auto& cells : rows_)
    if (col < static_cast<int32_t>(cells.size()) && cells[col].kind != Kind::Absent)
      cells[col].style = restyle(cells[col].style);
}

void Worksheet::SetColumnNumberFormat(int32_t col, std::string_view format) {
  // The format is checked once, before any style changes.
  CheckNumberFormat(format);
  ChangeColumn(col, [&](CellStyle& s) { s.numberFormat = format; });
}
void Worksheet::SetColumnBold(int32_t col, bool bold) {
  ChangeColumn(col, [&](CellStyle& s) { s.bold = bold; });
}
void Worksheet::SetColumnAlign(int32_t col, Align align) {
  ChangeColumn(col, [&](CellStyle& s) { s.align = align; });
}

const CellStyle& Worksheet::ColumnStyle(int32_t col) const {
  if (col >= 0 && col < static_cast<int32_t>(columns_.size()))
    return book_->StyleAt(columns_[col].style);
  return book_->StyleAt(0);
}

// Unset when there are no column settings or no width has been set or fitted.
std::optional<double> Worksheet::ColumnWidth(int32_t col) const {
  if (col < 0 || col >= static_cast<int32_t>(columns_.size())) return std::nullopt;
  return columns_[col].width;
}

void Worksheet::SetColumnWidth(int32_t col, double width) {
  CheckPosition(0, col);
  // Written as a negation so that NaN is refused as well.
  if (!(width >= 0 && width <= 255))
    Raise(err::kSpreadsheet, "A largura de coluna deve estar entre 0 e 255", "Workbook");
  if (col >= static_cast<int32_t>(columns_.size())) columns_.resize(col + 1);
  columns_[col].width = width;
}

// Width is the character count of the longest line, times 1.1 for bold, plus 0.71, rounded to 2
// decimals and capped at 255. Example: bold "Total" gives 5 * 1.1 + 0.71 = 6.21. A column without
// values goes back to an unset width.
void Worksheet::AutoFitColumn(int32_t col) {
  CheckPosition(0, col);
  // The column's cells share a few styles: each number format is read once.
  std::vector<std::pair<uint16_t, NumberDisplay>> displays;
  const auto display = [&](uint16_t style) -> const NumberDisplay& {
    for (const auto& [s, d] : displays)
      if (s == style) return d;
    return displays.emplace_back(style, NumberDisplay(book_->StyleAt(style).numberFormat)).second;
  };
  double widest = 0;
  std::string number;
  for (const auto& cells : rows_) {
    if (col >= static_cast<int32_t>(cells.size())) continue;
    const Cell& cell = cells[col];
    std::string_view shown;
    switch (cell.kind) {
      // The formatted number is kept in `number` so that `shown` views live storage.
      case Kind::Number: shown = number = display(cell.style)(cell.number); break;
      case Kind::Text: shown = book_->TextAt(cell.text); break;
      // Booleans are measured by the Portuguese words shown for them.
      case Kind::Boolean: shown = cell.number != 0 ? "VERDADEIRO" : "FALSO"; break;
      default: continue;
    }
    // Longest line of the text; bold characters are a little wider.
    size_t longest = 0, start = 0;
    // Splits on '\n'; the <= test means a text ending in a newline also counts an empty last line.
    while (start <= shown.size()) {
      const size_t end = std::min(shown.find('\n', start), shown.size());
      longest = std::max(longest, text::Len(shown.substr(start, end - start)));
      start = end + 1;
    }
    const double factor = book_->StyleAt(cell.style).bold ? 1.1 : 1.0;
    widest = std::max(widest, static_cast<double>(longest) * factor);
  }
  if (col >= static_cast<int32_t>(columns_.size())) columns_.resize(col + 1);
  if (widest == 0)
    columns_[col].width.reset();
  else
    columns_[col].width = std::min(255.0, std::round((widest + 0.71) * 100) / 100);
}

// Only the position is checked and stored; no cell is created.
void Worksheet::Select(int32_t row, int32_t col) {
  CheckPosition(row, col);
  selection_ = {row, col};
}

}  // namespace tarvonel::spreadsheet
