// A spreadsheet application that records every automation call, in order,
// keeps the last value, format and boldness of each cell, and can be
// scripted to refuse a call.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/class_registry.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "platform/spreadsheet.h"
#include "support/call_log.h"

namespace tarvonel::testing {

// A value as the log shows it: Empty, Null, "text", Double:1.5, Long:3,
// Integer:3, Boolean:True, Date:<serial>.
inline std::string Describe(const Variant& v) {
  // Doubles and dates are formatted through CStr with a default-constructed Regional, so their log
  // text follows that setting's number form. A date logs its serial number, not a formatted date.
  // Any type not listed, such as an object, logs as "Object".
  switch (v.Type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::String: return "\"" + v.AsString() + "\"";
    case VarType::Double: return "Double:" + CStr(v, Regional());
    case VarType::Long: return "Long:" + std::to_string(v.AsLong());
    case VarType::Integer: return "Integer:" + std::to_string(v.AsInteger());
    case VarType::Boolean: return std::string("Boolean:") + (v.AsBool() ? "True" : "False");
    case VarType::Date: return "Date:" + CStr(Variant(v.AsDate().serial), Regional());
    default: return "Object";
  }
}

// Every object it hands out (App, Books, Book, Sheet, Range, Font) keeps a reference back to it
// and logs through Record, so the fake must outlive them. Tests read `log` for the order of calls
// and `cells` for the end state.
class FakeSpreadsheet {
 public:
  // The last value, number format and bold flag written to one cell. A field never written keeps
  // its default.
  struct CellState {
    Variant value;
    std::string numberFormat;
    bool bold = false;
  };

  CallLog log;
  // Ranges from Columns write under row 0, and ranges from GetRange write under (0, 0). Their
  // writes therefore land on keys that a 1-based Cells call never produces.
  std::map<std::pair<int32_t, int32_t>, CellState> cells;  // (row, column), 1-based
  // A call whose log text starts with this raises `failure` (after being logged).
  std::string failOn;
  // Thrown as a copy each time a matching call is recorded. The refused call is logged first, so a
  // test can still see it in the log.
  Error failure{err::kSpreadsheet, "Falha simulada", "FakeSpreadsheet"};

  // Registers the class: `running` makes GetObject answer, `creatable`
  // makes CreateObject answer.
  void Register(ClassRegistry& registry, bool running, bool creatable = true) {
    // Each factory logs "CreateObject" or "GetObject" through Create, so setting failOn to that
    // word makes that lookup fail. Passing nullptr leaves that way of reaching the class
    // unanswered. The lambdas capture `this`, so the fake must outlive the registry's use of them.
    registry.Register(
        kSpreadsheetClassName,
        creatable ? ClassRegistry::Creator([this] { return Create("CreateObject"); }) : nullptr,
        running ? ClassRegistry::Finder([this] { return Create("GetObject"); }) : nullptr);
  }

  void Record(const std::string& call) {
    log.Add(call);
    // rfind(failOn, 0) == 0 is a prefix test. With failOn = "Cells(2," every call on a cell in row
    // 2 is refused, whatever the column. An empty failOn never refuses anything.
    if (!failOn.empty() && call.rfind(failOn, 0) == 0) throw failure;
  }

  // Final state of a cell; an untouched one is empty.
  const CellState& Cell(int32_t row, int32_t col) const {
    // One shared static empty state is returned for any cell never written, so the returned
    // reference stays valid. Reading a cell does not add it to the map.
    static const CellState empty;
    const auto it = cells.find({row, col});
    return it == cells.end() ? empty : it->second;
  }

 private:
  // Builds the "Cells(row,col)" text used both as a range's log name and as the prefix of Font log
  // lines.
  static std::string Pos(int32_t row, int32_t col) {
    return "Cells(" + std::to_string(row) + "," + std::to_string(col) + ")";
  }

  // Bound to the cell of the range that created it. SetBold logs, then sets boldness on that cell
  // key, creating its entry if needed.
  class Font : public excel::Font {
   public:
    Font(FakeSpreadsheet& s, int32_t row, int32_t col) : s_(s), row_(row), col_(col) {}
    void SetBold(bool bold) override {
      s_.Record(Pos(row_, col_) + ".Font.Bold=" + (bold ? "True" : "False"));
      s_.cells[{row_, col_}].bold = bold;
    }

   private:
    FakeSpreadsheet& s_;
    int32_t row_, col_;
  };

  // `name_` only labels log lines; writes go to the (row_, col_) key. Two Range objects for the
  // same cell therefore share one CellState. Alignment, AutoFit and Select are logged but change
  // no state.
  class Range : public excel::Range {
   public:
    Range(FakeSpreadsheet& s, std::string name, int32_t row, int32_t col)
        : s_(s), name_(std::move(name)), row_(row), col_(col) {}
    void SetValue(const Variant& v) override {
      s_.Record(name_ + ".Value=" + Describe(v));
      // operator[] creates the entry on the first write, so a later Cell() finds it instead of
      // returning the empty default.
      s_.cells[{row_, col_}].value = v;
    }
    void SetNumberFormat(const std::string& f) override {
      s_.Record(name_ + ".NumberFormat=" + f);
      s_.cells[{row_, col_}].numberFormat = f;
    }
    // Getting the font is not logged; only a later SetBold is.
    std::shared_ptr<excel::Font> GetFont() override {
      return std::make_shared<Font>(s_, row_, col_);
    }
    void SetHorizontalAlignment(int32_t a) override {
      s_.Record(name_ + ".HorizontalAlignment=" + std::to_string(a));
    }
    void AutoFit() override { s_.Record(name_ + ".AutoFit"); }
    void Select() override { s_.Record(name_ + ".Select"); }

   private:
    FakeSpreadsheet& s_;
    std::string name_;
    int32_t row_, col_;
  };

  // Each call returns a new Range without logging anything; only what is then done with the range
  // shows in the log.
  class Sheet : public excel::Worksheet {
   public:
    explicit Sheet(FakeSpreadsheet& s) : s_(s) {}
    std::shared_ptr<excel::Range> Cells(int32_t row, int32_t col) override {
      return std::make_shared<Range>(s_, Pos(row, col), row, col);
    }
    std::shared_ptr<excel::Range> Columns(int32_t col) override {
      return std::make_shared<Range>(s_, "Columns(" + std::to_string(col) + ")", 0, col);
    }
    std::shared_ptr<excel::Range> GetRange(const std::string& ref) override {
      return std::make_shared<Range>(s_, "Range(" + ref + ")", 0, 0);
    }

   private:
    FakeSpreadsheet& s_;
  };

  // SaveAs and Close only log. SaveAs("a.xlsx", 7) logs "SaveAs(a.xlsx,7)", SaveAs with no format
  // logs "SaveAs(a.xlsx)", and Close with no argument logs a bare "Close".
  class Book : public excel::Workbook {
   public:
    explicit Book(FakeSpreadsheet& s) : s_(s) {}
    std::shared_ptr<excel::Worksheet> ActiveSheet() override {
      s_.Record("ActiveSheet");
      return std::make_shared<Sheet>(s_);
    }
    void SaveAs(const std::string& f, std::optional<int32_t> format) override {
      s_.Record("SaveAs(" + f + (format ? "," + std::to_string(*format) : "") + ")");
    }
    void Close(std::optional<bool> save) override {
      s_.Record(save ? std::string("Close(") + (*save ? "True" : "False") + ")" : "Close");
    }

   private:
    FakeSpreadsheet& s_;
  };

  class Books : public excel::Workbooks {
   public:
    explicit Books(FakeSpreadsheet& s) : s_(s) {}
    // Logs the call, then stores the new book as the fake's active workbook, replacing any earlier
    // one. ActiveWorkbook thus returns the book added last.
    std::shared_ptr<excel::Workbook> Add() override {
      s_.Record("Workbooks.Add");
      s_.active_ = std::make_shared<Book>(s_);
      return s_.active_;
    }

   private:
    FakeSpreadsheet& s_;
  };

  class App : public excel::Application {
   public:
    explicit App(FakeSpreadsheet& s) : s_(s) {}
    std::shared_ptr<excel::Workbooks> GetWorkbooks() override { return std::make_shared<Books>(s_); }
    // Not logged. Before any Workbooks.Add this returns an empty pointer.
    std::shared_ptr<excel::Workbook> ActiveWorkbook() override { return s_.active_; }
    void Quit() override { s_.Record("Quit"); }

   private:
    FakeSpreadsheet& s_;
  };

  // Logs how the application was obtained. A failOn match throws before any App is built, so the
  // caller gets no object.
  ObjectPtr Create(const std::string& how) {
    Record(how);
    return std::make_shared<App>(*this);
  }

  // Set by Books::Add and read by App::ActiveWorkbook; empty until the first Add.
  std::shared_ptr<excel::Workbook> active_;
};

}  // namespace tarvonel::testing
