/*
 * Copies the shown columns of a grid object into a new worksheet of the spreadsheet application,
 * then saves the workbook, closes it and quits the application. ExportToExcel builds an Exporter
 * and calls Run. Run attaches to a running application or starts one, adds a workbook, writes
 * records from row 2 down, writes the header in row 1, selects A1 and saves. Any exception makes
 * Run abandon the workbook and application and rethrow, and ExportToExcel turns the error into a
 * message box. The grid is read late-bound, by member number, through Read and Element, except
 * when its records collection offers typed access.
 */
#include "gridexport/export_excel.h"

#include <cmath>
#include <memory>
#include <vector>
#include <optional>

#include "core/class_registry.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "core/text.h"
#include "platform/grid.h"
#include "platform/messages.h"
#include "platform/spreadsheet.h"

namespace tarvonel {
namespace {

// Late-bound reads of the grid.
DispatchPtr AsDispatch(const Variant& v) {
  // A non-object or empty object raises object-not-set; an object without the late-bound interface
  // raises member-not-supported.
  if (!v.IsObject() || !v.AsObject()) Raise(err::kObjectNotSet);
  auto d = v.As<Dispatch>();
  if (!d) Raise(err::kMemberNotSupported);
  return d;
}

// A null object raises object-not-set before any member is read.
Variant Read(const DispatchPtr& object, int32_t member) {
  if (!object) Raise(err::kObjectNotSet);
  return object->Get(member);
}

// Reads the collection's default member with `index` as its one argument; the callers here pass
// 0-based positions.
DispatchPtr Element(const DispatchPtr& collection, int32_t index) {
  if (!collection) Raise(err::kObjectNotSet);
  const Variant args[] = {Variant(index)};
  return AsDispatch(collection->Get(kDefaultMember, args));
}

// Turns a null result from the spreadsheet objects into object-not-set, so a chained call fails
// with an error instead of using a null pointer.
template <class T>
std::shared_ptr<T> Must(std::shared_ptr<T> object) {
  if (!object) Raise(err::kObjectNotSet);
  return object;
}

// What the application's automation does with a number read as text: the
// user's own formats decide.
bool ReadsAsNumber(const Variant& v, const Regional& regional) {
  // Empty, Boolean and the numeric kinds count as numbers. A string counts only when the regional
  // formats parse it. Every other kind does not count.
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double:
      return true;
    case VarType::String: {
      double ignored;
      return regional.ParseNumber(v.AsString(), ignored);
    }
    default:
      return false;
  }
}

// Null has no text; it is written as an empty text rather than stopping the
// whole export.
std::string TextOf(const Variant& v, const Regional& regional) {
  return v.IsNull() ? std::string() : CStr(v, regional);
}

// Only the grid's center and right codes map across; any other code, including an unknown one,
// gives left alignment.
int32_t AlignmentFor(int32_t code) {
  switch (code) {
    case grid::kAlignCenter: return excel::kAlignCenter;
    case grid::kAlignRight: return excel::kAlignRight;
    default: return excel::kAlignLeft;
  }
}

// Holds one export's inputs by reference, and the application, workbook and sheet it creates; it
// lives for a single Run.
class Exporter {
 public:
  Exporter(const Platform& platform, const DispatchPtr& rpc, const std::string& filename,
           bool onlySelected, const std::vector<std::string>* formatCols)
      : platform_(platform),
        regional_(Need(platform.regional)),
        rpc_(rpc),
        filename_(filename),
        onlySelected_(onlySelected),
        formatCols_(formatCols) {}

  void Run() {
    // Stays outside the try because, when it fails, there is no application to abandon.
    AttachOrCreate();
    try {
      AddWorkbook();
      // Records are written before the header, so the header's AutoFit sizes each column over the
      // data already in it.
      WriteRecords();
      WriteHeader();
      Must(sheet_->GetRange("A1"))->Select();
      Save();
      Must(app_->ActiveWorkbook())->Close();
      app_->Quit();
    } catch (...) {
      // Leave no half-made workbook or application behind the message.
      Abandon();
      throw;
    }
  }

 private:
  // Prefers a running instance and falls back to creating one. A failure of either, or a missing
  // factory, is kept rather than thrown, so the cast below decides.
  void AttachOrCreate() {
    std::optional<Error> failure;
    ObjectPtr object;
    try {
      ClassFactory& factory = Need(platform_.factory);
      try {
        object = factory.GetObject(kSpreadsheetClassName);
      } catch (...) {
        object = factory.CreateObject(kSpreadsheetClassName);
      }
    } catch (...) {
      failure = CurrentError();
    }
    app_ = std::dynamic_pointer_cast<excel::Application>(object);
    // With no application object, the kept error is rethrown if there was one; otherwise, for
    // example when the factory returned another type, the error is cannot-create-object.
    if (!app_) {
      // Surfaces at the first use of the application, with its own cause.
      if (failure) throw *failure;
      Raise(err::kCannotCreateObject);
    }
  }

  void AddWorkbook() {
    book_ = Must(Must(app_->GetWorkbooks())->Add());
    sheet_ = Must(book_->ActiveSheet());
  }

  void WriteRecords() {
    const DispatchPtr records = AsDispatch(Read(rpc_, grid::kRecords));
    const DispatchPtr columns = AsDispatch(Read(rpc_, grid::kColumns));
    const int32_t recordCount = CLng(Read(records, grid::kCount), regional_);
    // A grid that holds its values hands them over typed: no object per item,
    // and the columns' visibility read once.
    const auto* typed = dynamic_cast<const grid::TypedRecords*>(records.get());
    std::vector<int32_t> shown;
    if (typed != nullptr) shown = VisibleColumns(columns);
    // `i` counts written records only, so sheet row i + 2 leaves no gaps for skipped records; row
    // 1 is the header.
    int32_t i = 0;
    for (int32_t r = 0; r < recordCount; ++r) {
      // The rows collection is read again for every record. Row r is matched to record r by
      // position.
      if (onlySelected_) {
        const DispatchPtr rows = AsDispatch(Read(rpc_, grid::kRows));
        if (!CBool(Read(Element(rows, r), grid::kRowSelected), regional_)) continue;
      }
      if (typed != nullptr) {
        // Typed path: visibility comes from the typed records, and the shown columns were read
        // once before the loop.
        if (!typed->RecordVisible(r)) continue;
        WriteTypedRecord(*typed, r, shown, i + 2);
      } else {
        const DispatchPtr record = Element(records, r);
        if (!CBool(Read(record, grid::kRecordVisible), regional_)) continue;
        WriteRecord(columns, record, i + 2);
      }
      ++i;
    }
  }

  // The 1-based grid positions of the shown columns.
  std::vector<int32_t> VisibleColumns(const DispatchPtr& columns) const {
    // Positions are 1-based to match WriteRecord's `c` and the FormatCols positions; the grid
    // itself is indexed with c - 1.
    const int32_t columnCount = CLng(Read(columns, grid::kCount), regional_);
    std::vector<int32_t> shown;
    for (int32_t c = 1; c <= columnCount; ++c)
      if (CBool(Read(Element(columns, c - 1), grid::kColumnVisible), regional_)) shown.push_back(c);
    return shown;
  }

  void WriteTypedRecord(const grid::TypedRecords& records, int32_t record, const std::vector<int32_t>& shown,
                        int32_t row) {
    int32_t col = 1;
    for (const int32_t c : shown) {
      const Variant& value = records.ItemValue(record, c - 1);
      const auto cell = Must(sheet_->Cells(row, col));
      if (IsBlank(value) && records.ItemIcon(record, c - 1) >= 0)
        cell->SetValue(records.ItemCaption(record, c - 1));
      WriteValue(*cell, value, c);
      ++col;
    }
  }

  void WriteRecord(const DispatchPtr& columns, const DispatchPtr& record, int32_t row) {
    const int32_t columnCount = CLng(Read(columns, grid::kCount), regional_);
    int32_t col = 1;
    for (int32_t c = 1; c <= columnCount; ++c) {
      if (!CBool(Read(Element(columns, c - 1), grid::kColumnVisible), regional_)) continue;
      const DispatchPtr item = Element(record, c - 1);
      const Variant value = Read(item, grid::kItemValue);
      const auto cell = Must(sheet_->Cells(row, col));
      if (IsBlank(value) && IconAtLeastZero(item))
        cell->SetValue(Read(item, grid::kItemCaption));
      WriteValue(*cell, value, c);
      ++col;
    }
  }

  // The value of grid column `c` into its cell, with its format.
  void WriteValue(excel::Range& cell, const Variant& value, int32_t c) {
    // With FormatCols, a format containing '#' or '0' counts as numeric and the value goes in as a
    // double; any other format, such as "@", keeps the value as it is.
    if (formatCols_ != nullptr) {
      const std::string& format = FormatColsItem(c);
      cell.SetNumberFormat(format);
      if (format.find_first_of("#0") != std::string::npos)
        cell.SetValue(CDbl(value, regional_));
      else
        cell.SetValue(value);
    } else {
      cell.SetValue(value);
      // Without FormatCols, two kinds of value are written as text with "@": values that do not
      // read as numbers, and every value of grid columns 7 to 10. The rest become doubles shown
      // with two decimals, so 3 shows as 3.00.
      if (!ReadsAsNumber(value, regional_) || (c >= 7 && c <= 10)) {
        cell.SetNumberFormat("@");
        cell.SetValue(TextOf(value, regional_));
      } else {
        cell.SetNumberFormat("#.00");
        cell.SetValue(CDbl(value, regional_));
      }
    }
  }

  bool IsBlank(const Variant& value) const {
    // Null has no text to trim, so it is never blank; a number's or a
    // Boolean's text is never blank, so it is not made.
    switch (value.Type()) {
      case VarType::Null:
      case VarType::Boolean:
      case VarType::Integer:
      case VarType::Long:
        return false;
      case VarType::Double:
        // Only infinite or NaN doubles fall through to the text test below.
        if (std::isfinite(value.AsDouble())) return false;
        break;
      case VarType::Empty: return true;
      case VarType::String: return text::Trim(value.AsString()).empty();
      default: break;
    }
    // Any other kind is judged by its regional text after trimming.
    return text::Trim(CStr(value, regional_)).empty();
  }

  bool IconAtLeastZero(const DispatchPtr& item) const {
    const Variant icon = Read(item, grid::kItemIcon);
    // A Null icon counts as no icon; any other icon that converts to zero or more counts as one.
    return !icon.IsNull() && CDbl(icon, regional_) >= 0;
  }

  // The collection's item by 1-based position, as a collection refuses a
  // position it does not hold.
  const std::string& FormatColsItem(int32_t position) const {
    // A position outside 1..size raises invalid-call, for example column 5 when four formats are
    // given.
    if (position < 1 || position > static_cast<int32_t>(formatCols_->size()))
      Raise(err::kInvalidCall);
    return (*formatCols_)[position - 1];
  }

  void WriteHeader() {
    const DispatchPtr columns = AsDispatch(Read(rpc_, grid::kColumns));
    const int32_t columnCount = CLng(Read(columns, grid::kCount), regional_);
    // `col` counts shown columns only, so the header cells line up with the record cells when grid
    // columns are hidden.
    int32_t col = 0;
    for (int32_t index = 0; index < columnCount; ++index) {
      const DispatchPtr column = Element(columns, index);
      if (!CBool(Read(column, grid::kColumnVisible), regional_)) continue;
      const auto cell = Must(sheet_->Cells(1, col + 1));
      cell->SetValue(Read(column, grid::kColumnCaption));
      Must(cell->GetFont())->SetBold(true);
      const auto sheetColumn = Must(sheet_->Columns(col + 1));
      sheetColumn->AutoFit();
      sheetColumn->SetHorizontalAlignment(
          AlignmentFor(CLng(Read(column, grid::kColumnAlignment), regional_)));
      ++col;
    }
  }

  void Save() {
    const auto workbook = Must(app_->ActiveWorkbook());
    // Only the last four characters decide, and case is ignored: "a.XLSX" is saved in the default
    // format, while "a.xls" or any other name is saved in the Excel 8 format.
    if (text::UCase(text::Right(filename_, 4)) == "XLSX")
      workbook->SaveAs(filename_);
    else
      workbook->SaveAs(filename_, excel::kFormatExcel8);
  }

  // Each step swallows its own error, so Run rethrows the first error. `book_` is still null when
  // the failure came before AddWorkbook set it.
  void Abandon() noexcept {
    try {
      if (book_) book_->Close(false);
    } catch (...) {
    }
    try {
      app_->Quit();
    } catch (...) {
    }
  }

  // These references point at ExportToExcel's arguments and platform; they stay valid because the
  // Exporter is a temporary that ends within that call.
  const Platform& platform_;
  const Regional& regional_;
  const DispatchPtr& rpc_;
  const std::string& filename_;
  const bool onlySelected_;
  const std::vector<std::string>* formatCols_;
  std::shared_ptr<excel::Application> app_;
  std::shared_ptr<excel::Workbook> book_;
  std::shared_ptr<excel::Worksheet> sheet_;
};

}  // namespace

void cVwXtExportExcel::ExportToExcel(const DispatchPtr& rpc, const std::string& filename,
                                     bool ExportOnlySelected, const Variant& /*IgnoreCols*/,
                                     const std::vector<std::string>* FormatCols) {
  try {
    Exporter(platform_, rpc, filename, ExportOnlySelected, FormatCols).Run();
  } catch (...) {
    // The error is captured before the message is shown, so a failure inside the message box
    // cannot replace it.
    const Error error = CurrentError();
    try {
      Need(platform_.messages).Show(error.Description(), msgbox::kOkOnly, kExportToExcelTitle);
    } catch (...) {
      // No way left to tell the user; the caller must still not see it.
    }
  }
}

}  // namespace tarvonel
