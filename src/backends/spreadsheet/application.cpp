/*
 * Puts an in-memory spreadsheet behind the automation objects, meaning the application, its
 * workbooks, sheets, ranges and fonts. The application owns its open workbooks and tracks the
 * active one. Each workbook holds a model with one sheet and a back pointer to the application;
 * the pointer is cleared on close. Sheet handles keep their workbook alive. Cells, columns and
 * fonts created from a handle hold that handle and go to the model through it, so every call fails
 * once the workbook is closed. Registration tracks the applications it makes and hands out the
 * most recent live one.
 */
#include "backends/spreadsheet/application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backends/spreadsheet/number_format.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::spreadsheet {
namespace {

// The source name used for every error raised here.
constexpr char kSource[] = "Excel.Application";
constexpr char kFirstSheetName[] = "Folha1";

// Marked noreturn so switches can end in a Fail call without returning a value.
[[noreturn]] void Fail(const std::string& description) {
  Raise(err::kSpreadsheet, description, kSource);
}

// Maps automation alignment codes to Align. Any other code raises, naming the value.
Align AlignFromCode(int32_t code) {
  switch (code) {
    case excel::kAlignCenter: return Align::Center;
    case excel::kAlignRight: return Align::Right;
    case excel::kAlignLeft: return Align::Left;
    case 1: return Align::General;  // the application's "general" constant
    default: Fail("Valor de alinhamento horizontal inválido: " + std::to_string(code));
  }
}

// A reference such as "A1" or "$B$12": 0-based row and column.
std::pair<int32_t, int32_t> ParseReference(const std::string& reference) {
  // Columns are letters in base 26 with no zero digit, and rows are decimal. For example "$B$12"
  // gives column 2 and row 12, returned as (11, 1), and "AA1" gives column 27.
  size_t i = 0;
  // Lowercase references are accepted because the reference is uppercased first.
  const std::string ref = text::UCase(reference);
  auto skipDollar = [&] {
    if (i < ref.size() && ref[i] == '$') ++i;
  };
  skipDollar();
  int64_t col = 0;
  const size_t letters = i;
  // Accumulation stops once the column passes kMaxColumns, which stops int64 overflow. Leftover
  // letters then leave i short of the end, and the reference is rejected.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= kMaxColumns)
    col = col * 26 + (ref[i++] - 'A' + 1);
  if (i == letters) Fail("Referência de célula inválida: " + reference);
  skipDollar();
  int64_t row = 0;
  const size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= kMaxRows)
    row = row * 10 + (ref[i++] - '0');
  // Rejects a reference with no digits, trailing characters, row 0, or a row or column past the
  // sheet limits.
  if (i == digits || i != ref.size() || row < 1 || row > kMaxRows || col > kMaxColumns)
    Fail("Referência de célula inválida: " + reference);
  return {static_cast<int32_t>(row - 1), static_cast<int32_t>(col - 1)};
}

// A date serial of the system (day 1 is 31-12-1899) as the workbook counts
// it (day 1 is 1-1-1900, with the fictitious 29-2-1900 as day 60).
double WorkbookSerial(double serial) { return serial >= 1 && serial < 61 ? serial - 1 : serial; }

class SheetHandle;

// Sets bold either on one cell or, when row_ is -1, on a whole column.
class FontObject : public excel::Font {
 public:
  FontObject(std::shared_ptr<SheetHandle> sheet, int32_t row, int32_t col)
      : sheet_(std::move(sheet)), row_(row), col_(col) {}
  void SetBold(bool bold) override;

 private:
  std::shared_ptr<SheetHandle> sheet_;
  int32_t row_, col_;  // row -1: the whole column
};

// Keeps the workbook alive and refuses work once it is closed.
class SheetHandle : public excel::Worksheet {
 public:
  SheetHandle(std::shared_ptr<SpreadsheetWorkbook> book, size_t index)
      : book_(std::move(book)), index_(index) {}

  // Checks the workbook before each use, so a handle kept past Close raises instead of reaching
  // the model.
  spreadsheet::Worksheet& Model() const {
    if (!book_->IsOpen())
      Raise(err::kAutomation, "O livro foi fechado; a folha já não está disponível", kSource);
    return book_->Model().Sheet(index_);
  }

  std::shared_ptr<excel::Range> Cells(int32_t row, int32_t column) override;
  std::shared_ptr<excel::Range> Columns(int32_t column) override;
  std::shared_ptr<excel::Range> GetRange(const std::string& reference) override;

 private:
  std::shared_ptr<SpreadsheetWorkbook> book_;
  size_t index_;
};

// One cell, stored 0-based. Each setter goes through the sheet handle's open check.
class CellRange : public excel::Range {
 public:
  CellRange(std::shared_ptr<SheetHandle> sheet, int32_t row, int32_t col)
      : sheet_(std::move(sheet)), row_(row), col_(col) {}

  void SetValue(const Variant& value) override {
    auto& ws = sheet_->Model();
    switch (value.Type()) {
      case VarType::Empty:
      // Empty and Null both clear the cell.
      case VarType::Null: return ws.ClearValue(row_, col_);
      case VarType::Boolean: return ws.SetBoolean(row_, col_, value.AsBool());
      case VarType::Integer: return ws.SetNumber(row_, col_, value.AsInteger());
      case VarType::Long: return ws.SetNumber(row_, col_, value.AsLong());
      case VarType::Double: return ws.SetNumber(row_, col_, value.AsDouble());
      case VarType::String: return ws.SetText(row_, col_, value.AsString());
      case VarType::Date: return SetDate(ws, value.AsDate().serial);
      default: Raise(err::kTypeMismatch, kSource);
    }
  }
  void SetNumberFormat(const std::string& format) override {
    sheet_->Model().SetNumberFormat(row_, col_, format);
  }
  std::shared_ptr<excel::Font> GetFont() override {
    return std::make_shared<FontObject>(sheet_, row_, col_);
  }
  void SetHorizontalAlignment(int32_t alignment) override {
    sheet_->Model().SetAlign(row_, col_, AlignFromCode(alignment));
  }
  void AutoFit() override { sheet_->Model().AutoFitColumn(col_); }
  void Select() override { sheet_->Model().Select(row_, col_); }

 private:
  // A negative serial can't be a workbook number, so it is written as ISO text such as
  // "1850-03-07".
  void SetDate(spreadsheet::Worksheet& ws, double serial) {
    if (serial < 0) {
      // Before the workbook's first day: keep it readable as text.
      const DateParts p = SplitDate(Date{serial});
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
      return ws.SetText(row_, col_, buf);
    }
    // Serials from 1 to 60 shift down by one and later ones stay, so 60 becomes 59 and 61 stays
    // 61.
    ws.SetNumber(row_, col_, WorkbookSerial(serial));
    // A format is chosen only when the cell still has the general format: time alone for serials
    // below 1, date and time when there is a fraction, otherwise a short date. An explicit format
    // is kept.
    if (IsGeneralFormat(ws.Style(row_, col_).numberFormat)) {
      const bool hasTime = serial != std::floor(serial);
      ws.SetNumberFormat(row_, col_,
                         serial < 1 ? kTimeFormat : hasTime ? kShortDateTimeFormat : kShortDateFormat);
    }
  }

  std::shared_ptr<SheetHandle> sheet_;
  int32_t row_, col_;
};

// A whole column, stored 0-based. Formats, alignment and bold apply to the column, and selecting
// it selects its first row.
class ColumnRange : public excel::Range {
 public:
  ColumnRange(std::shared_ptr<SheetHandle> sheet, int32_t col) : sheet_(std::move(sheet)), col_(col) {}

  void SetValue(const Variant&) override {
    Fail("Não é possível atribuir um valor a uma coluna inteira");
  }
  void SetNumberFormat(const std::string& format) override {
    sheet_->Model().SetColumnNumberFormat(col_, format);
  }
  std::shared_ptr<excel::Font> GetFont() override {
    return std::make_shared<FontObject>(sheet_, -1, col_);
  }
  void SetHorizontalAlignment(int32_t alignment) override {
    sheet_->Model().SetColumnAlign(col_, AlignFromCode(alignment));
  }
  void AutoFit() override { sheet_->Model().AutoFitColumn(col_); }
  void Select() override { sheet_->Model().Select(0, col_); }

 private:
  std::shared_ptr<SheetHandle> sheet_;
  int32_t col_;
};

void FontObject::SetBold(bool bold) {
  if (row_ < 0)
    sheet_->Model().SetColumnBold(col_, bold);
  else
    sheet_->Model().SetBold(row_, col_, bold);
}

// Model() runs first, so a closed workbook raises before the bounds check. Arguments are 1-based,
// so Cells(1, 1) becomes the cell at (0, 0).
std::shared_ptr<excel::Range> SheetHandle::Cells(int32_t row, int32_t column) {
  Model();
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    Fail("A célula (" + std::to_string(row) + ", " + std::to_string(column) +
         ") está fora dos limites da folha");
  return std::make_shared<CellRange>(std::static_pointer_cast<SheetHandle>(shared_from_this()),
                                     row - 1, column - 1);
}

std::shared_ptr<excel::Range> SheetHandle::Columns(int32_t column) {
  Model();
  if (column < 1 || column > kMaxColumns)
    Fail("A coluna " + std::to_string(column) + " está fora dos limites da folha");
  return std::make_shared<ColumnRange>(std::static_pointer_cast<SheetHandle>(shared_from_this()),
                                       column - 1);
}

std::shared_ptr<excel::Range> SheetHandle::GetRange(const std::string& reference) {
  Model();
  // ParseReference already enforces the sheet bounds.
  const auto [row, col] = ParseReference(reference);
  return std::make_shared<CellRange>(std::static_pointer_cast<SheetHandle>(shared_from_this()), row,
                                     col);
}

// Holds the application, so the collection keeps it alive while a caller keeps the collection.
class WorkbooksCollection : public excel::Workbooks {
 public:
  explicit WorkbooksCollection(std::shared_ptr<SpreadsheetApplication> app) : app_(std::move(app)) {}
  std::shared_ptr<excel::Workbook> Add() override;

 private:
  std::shared_ptr<SpreadsheetApplication> app_;
};

}  // namespace

// ---- application ----------------------------------------------------------

SpreadsheetApplication::~SpreadsheetApplication() {
  // Books that outlive the application see app_ as null and count as closed.
  for (auto& book : open_) book->app_ = nullptr;
}

void SpreadsheetApplication::CheckRunning() const {
  if (quit_) Raise(err::kAutomation, "A aplicação de folha de cálculo já terminou", kSource);
}

std::shared_ptr<excel::Workbooks> SpreadsheetApplication::GetWorkbooks() {
  CheckRunning();
  return std::make_shared<WorkbooksCollection>(
      std::static_pointer_cast<SpreadsheetApplication>(shared_from_this()));
}

std::shared_ptr<excel::Workbook> WorkbooksCollection::Add() { return app_->AddWorkbook(); }

// Each new workbook goes to the end of open_ and becomes the active one.
std::shared_ptr<SpreadsheetWorkbook> SpreadsheetApplication::AddWorkbook() {
  CheckRunning();
  // Built with new because the constructor is private to friends.
  auto book = std::shared_ptr<SpreadsheetWorkbook>(new SpreadsheetWorkbook(*this));
  open_.push_back(book);
  active_ = book;
  return book;
}

std::shared_ptr<excel::Workbook> SpreadsheetApplication::ActiveWorkbook() {
  CheckRunning();
  return active_;
}

void SpreadsheetApplication::Closed(SpreadsheetWorkbook* book) {
  std::erase_if(open_, [&](const auto& b) { return b.get() == book; });
  // When the active workbook closes, the most recently opened one still open becomes active, or
  // none does.
  if (active_.get() == book) active_ = open_.empty() ? nullptr : open_.back();
}

// Close removes each book from open_ through Closed, so the loop ends when all are closed. Nothing
// is saved.
void SpreadsheetApplication::Quit() {
  if (quit_) return;
  while (!open_.empty()) open_.back()->Close(false);
  quit_ = true;
}

// ---- workbook -------------------------------------------------------------

SpreadsheetWorkbook::SpreadsheetWorkbook(SpreadsheetApplication& app) : app_(&app) {
  // Every new workbook starts with one sheet, and activeSheet_ 0 points at it.
  model_.AddSheet(kFirstSheetName);
}

void SpreadsheetWorkbook::CheckOpen() const {
  if (app_ == nullptr) Raise(err::kAutomation, "O livro foi fechado", kSource);
}

std::shared_ptr<excel::Worksheet> SpreadsheetWorkbook::ActiveSheet() {
  CheckOpen();
  return std::make_shared<SheetHandle>(
      std::static_pointer_cast<SpreadsheetWorkbook>(shared_from_this()), activeSheet_);
}

// No format means the default workbook format. kFormatExcel8 saves the older binary format, and
// any other code raises.
void SpreadsheetWorkbook::SaveAs(const std::string& filename, std::optional<int32_t> fileFormat) {
  CheckOpen();
  if (filename.empty()) Fail("O nome do ficheiro está vazio");
  const int32_t format = fileFormat.value_or(excel::kFormatWorkbookDefault);
  if (format == excel::kFormatWorkbookDefault)
    model_.SaveXlsx(filename);
  else if (format == excel::kFormatExcel8)
    model_.SaveXls(filename);
  else
    Fail("Formato de ficheiro não suportado: " + std::to_string(format));
  // Set only after the save call returns, so a failing save leaves the previous path in place.
  fullName_ = filename;
}

void SpreadsheetWorkbook::Close(std::optional<bool>) {
  // Nothing is ever saved on closing: there is no one to ask.
  if (app_ == nullptr) return;
  // app_ is cleared before telling the application, so a repeated Close returns early and the book
  // counts as closed from then on.
  SpreadsheetApplication* app = app_;
  app_ = nullptr;
  app->Closed(this);
}

// ---- registration ---------------------------------------------------------

void RegisterSpreadsheet(ClassRegistry& registry) {
  // Shared by the create and attach functions. It holds weak pointers so the registration never
  // keeps an application alive.
  auto running = std::make_shared<std::vector<std::weak_ptr<SpreadsheetApplication>>>();
  // Drops entries whose application is gone or has quit, so attaching never returns a quit
  // application.
  auto prune = [running] {
    std::erase_if(*running, [](const auto& weak) {
      const auto app = weak.lock();
      return !app || app->HasQuit();
    });
  };
  registry.Register(
      kSpreadsheetClassName,
      [running, prune]() -> ObjectPtr {
        prune();
        auto app = std::make_shared<SpreadsheetApplication>();
        running->push_back(app);
        return app;
      },
      [running, prune]() -> ObjectPtr {
        prune();
        // The last entry is the most recent one created and still running. With none left, the
        // answer is null.
        return running->empty() ? nullptr : running->back().lock();
      });
}

}  // namespace tarvonel::spreadsheet
