/*
 * Drives cVwXtExportExcel against a fake spreadsheet application registered in a class registry,
 * with Portuguese regional settings. Each test builds a fake grid of columns and records, runs one
 * export through the fixture's Export helper, and reads back the fake's call log, final cells and
 * formats, and the message boxes shown. The fixture shares one platform across calls, so tests
 * that export more than once clear the cells, log or shown messages between runs. An error is
 * expected to show as a single OK-only message, after which the workbook is closed without saving
 * and the application quits.
 */
#include "gridexport/export_excel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/class_registry.h"
#include "core/regional.h"
#include "support/fake_grid.h"
#include "support/fake_messages.h"
#include "support/fake_spreadsheet.h"

namespace tarvonel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeColumn;
using testing::FakeGridPtr;
using testing::FakeRecord;

// Wires the platform to the registry, message boxes and regional settings, then registers the fake
// spreadsheet as not already running, so an export reaches it by creating an instance rather than
// attaching to one.
class ExportExcelTest : public ::testing::Test {
 protected:
  ExportExcelTest() {
    platform_.factory = &registry_;
    platform_.messages = &messages_;
    platform_.regional = &regional_;
    excel_.Register(registry_, /*running=*/false);
  }

  // A fresh exporter is built for each call over the shared platform. A null formats pointer means
  // no FormatCols, and an empty Variant fills the fourth argument.
  void Export(const FakeGridPtr& grid, const std::string& file = "/tmp/out.xlsx",
              bool onlySelected = false, const std::vector<std::string>* formats = nullptr) {
    cVwXtExportExcel(platform_).ExportToExcel(grid, file, onlySelected, Variant(), formats);
  }

  // The final text or number of a cell, as the log would describe it.
  std::string Value(int32_t row, int32_t col) const {
    // Text comes back quoted, numbers come back as Double: with the Portuguese decimal comma (10.5
    // reads Double:10,5), and a cell never written reads Empty.
    return testing::Describe(excel_.Cell(row, col).value);
  }
  std::string Format(int32_t row, int32_t col) const { return excel_.Cell(row, col).numberFormat; }

  // Sheet rows 2.. as the values of their first sheet column.
  std::vector<std::string> FirstColumn(int32_t rows) const {
    std::vector<std::string> out;
    // Starts at row 2 because row 1 holds the header, so FirstColumn(4) reads rows 2 to 5.
    for (int32_t r = 2; r < 2 + rows; ++r) out.push_back(Value(r, 1));
    return out;
  }

  void ExpectNoMessage() const { EXPECT_THAT(messages_.shown, IsEmpty()); }
  void ExpectMessage(const std::string& text) const {
    // Exactly one box must have been shown, with only an OK button and the exporter's caption. The
    // ASSERT stops the test before an empty list is indexed.
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0],
              (testing::ShownMessage{text, msgbox::kOkOnly, "Export to Excel"}));
  }
  // The mended ending after an error: the unsaved workbook is dropped and
  // the application quits.
  void ExpectAbandoned() const {
    EXPECT_THAT(excel_.log.Starting("SaveAs"), IsEmpty());
    // end()[-2] is the next-to-last call, so at least two calls must have been logged.
    EXPECT_EQ(excel_.log.Calls().end()[-2], "Close(False)");
    EXPECT_EQ(excel_.log.Calls().back(), "Quit");
  }

  ClassRegistry registry_;
  testing::FakeMessageBoxes messages_;
  Regional regional_ = Regional::Portuguese();
  testing::FakeSpreadsheet excel_;
  Platform platform_;
};

// Each record cell is written as value, format, then value again. The header row is filled only
// after every record, and is followed by selecting A1, saving, closing and quitting.
TEST_F(ExportExcelTest, RunsTheStepsInOrderWithTheHeaderAfterTheRecords) {
  auto grid = testing::MakeFakeGrid({{"Código", true, 1}, {"Valor", true, 2}},
                                    {{{"C1", 10.5}}});
  Export(grid, "/tmp/a.xlsx");
  ExpectNoMessage();
  EXPECT_THAT(excel_.log.Calls(),
              ElementsAre("CreateObject", "Workbooks.Add", "ActiveSheet",
                          // record 1: text, then number
                          "Cells(2,1).Value=\"C1\"", "Cells(2,1).NumberFormat=@",
                          "Cells(2,1).Value=\"C1\"", "Cells(2,2).Value=Double:10,5",
                          "Cells(2,2).NumberFormat=#.00", "Cells(2,2).Value=Double:10,5",
                          // header
                          "Cells(1,1).Value=\"Código\"", "Cells(1,1).Font.Bold=True",
                          "Columns(1).AutoFit", "Columns(1).HorizontalAlignment=-4108",
                          "Cells(1,2).Value=\"Valor\"", "Cells(1,2).Font.Bold=True",
                          "Columns(2).AutoFit", "Columns(2).HorizontalAlignment=-4152",
                          "Range(A1).Select", "SaveAs(/tmp/a.xlsx)", "Close", "Quit"));
}

// Column B is hidden, so C and D move left to sheet columns 2 and 3, and sheet column 4 stays
// empty. Only three columns get AutoFit and alignment; the third column fields 0 and 7 lead to the
// same alignment value, while 2 leads to another.
TEST_F(ExportExcelTest, HiddenColumnsArePackedOutOfTheSheet) {
  auto grid = testing::MakeFakeGrid(
      {{"A", true, 0}, {"B", false, 1}, {"C", true, 2}, {"D", true, 7}},
      {{{"a1", "b1", "c1", "d1"}}, {{"a2", "b2", "c2", "d2"}}});
  Export(grid);
  ExpectNoMessage();
  const std::vector<std::vector<std::string>> expected = {
      {"\"A\"", "\"C\"", "\"D\"", "Empty"},
      {"\"a1\"", "\"c1\"", "\"d1\"", "Empty"},
      {"\"a2\"", "\"c2\"", "\"d2\"", "Empty"}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(Value(r + 1, c + 1), expected[r][c]) << r << "," << c;
  EXPECT_THAT(excel_.log.Starting("Columns("),
              ElementsAre("Columns(1).AutoFit", "Columns(1).HorizontalAlignment=-4131",
                          "Columns(2).AutoFit", "Columns(2).HorizontalAlignment=-4152",
                          "Columns(3).AutoFit", "Columns(3).HorizontalAlignment=-4131"));
}

// Each record is its values, then a visibility flag, then a selection flag. The invisible r3 and
// r4 are always left out, so all records gives r0 to r2, and only-selected keeps r1 alone even
// though r3 is selected too.
TEST_F(ExportExcelTest, SelectionAndRecordVisibilityChooseTheRecords) {
  struct Case {
    const char* name;
    bool onlySelected;
    std::vector<std::string> expected;  // packed from sheet row 2
  };
  // Records r0..r4: r1 and r3 selected, r3 and r4 with member 11 False.
  const std::vector<FakeRecord> records = {{{"r0"}, true, false}, {{"r1"}, true, true},
                                           {{"r2"}, true, false}, {{"r3"}, false, true},
                                           {{"r4"}, false, false}};
  const Case cases[] = {
      {"all records", false, {"\"r0\"", "\"r1\"", "\"r2\"", "Empty"}},
      {"only selected", true, {"\"r1\"", "Empty", "Empty", "Empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the cells are cleared between cases. The call log keeps growing, but these checks do
    // not read it.
    excel_.cells.clear();
    Export(testing::MakeFakeGrid({{"X"}}, records), "/tmp/s.xlsx", c.onlySelected);
    ExpectNoMessage();
    EXPECT_EQ(FirstColumn(4), c.expected);
  }
}

// The column position decides the treatment. In these cases columns 3 and 11 write a value that
// reads as a number as a Double with #.00, while columns 7 to 10 write the value as text with @
// even when it is numeric. Under the Portuguese settings "12,5" reads as 12.5, an empty value
// becomes 0 and True becomes -1, but Null and a date stay text.
TEST_F(ExportExcelTest, WithoutFormatColsNumbersGetTwoDecimalsAndTheRestIsText) {
  struct Case {
    int32_t column;  // 1-based grid column holding the value
    Variant value;
    std::string finalValue;
    std::string format;
  };
  const Case cases[] = {
      {3, 1234.5, "Double:1234,5", "#.00"},
      {8, 1234.5, "\"1234,5\"", "@"},
      {7, int32_t{42}, "\"42\"", "@"},
      {10, int32_t{42}, "\"42\"", "@"},
      {11, int32_t{42}, "Double:42", "#.00"},
      {3, "12,5", "Double:12,5", "#.00"},      // text reading as a number here
      {3, "abc", "\"abc\"", "@"},
      {9, "abc", "\"abc\"", "@"},
      {3, Variant(), "Double:0", "#.00"},      // no value at all counts as numeric
      {8, Variant(), "\"\"", "@"},
      {3, Date{43862}, "\"01-02-2020\"", "@"}, // a date does not read as a number
      {3, Variant(Null{}), "\"\"", "@"},
      {3, true, "Double:-1", "#.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " " + testing::Describe(c.value));
    // Builds eleven visible columns, all filled with "x" except the one under test, whose 1-based
    // number picks index column - 1.
    std::vector<FakeColumn> columns(11, FakeColumn{"h"});
    std::vector<Variant> values(11, "x");
    values[c.column - 1] = c.value;
    excel_.cells.clear();
    Export(testing::MakeFakeGrid(columns, {{values}}));
    ExpectNoMessage();
    EXPECT_EQ(Value(2, c.column), c.finalValue);
    EXPECT_EQ(Format(2, c.column), c.format);
  }
}

// The first column is fixed as text with @, and the second carries the format under test. Numeric
// formats turn the value into a Double (an empty value into 0), a date format keeps the Date, and
// @ or General keep the string as it came, leading zeros included. The format itself is written to
// the cell unchanged.
TEST_F(ExportExcelTest, FormatColsDecideBetweenNumberAndTheValueAsItComes) {
  struct Case {
    std::string format;
    Variant value;
    std::string finalValue;
  };
  const Case cases[] = {
      {"#,##0.00", "12,5", "Double:12,5"},
      {"0%", int32_t{3}, "Double:3"},
      {"#", Variant(), "Double:0"},
      {"dd-mm-yyyy", Date{43862}, "Date:43862"},
      {"@", "00123", "\"00123\""},
      {"General", "abc", "\"abc\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    excel_.cells.clear();
    const std::vector<std::string> formats = {"@", c.format};
    Export(testing::MakeFakeGrid({{"A"}, {"B"}}, {{{"a", c.value}}}), "/tmp/f.xlsx", false,
           &formats);
    ExpectNoMessage();
    EXPECT_EQ(Value(2, 2), c.finalValue);
    EXPECT_EQ(Format(2, 2), c.format);
  }
}

// Formats are indexed by grid column, so the two entries cover A and B and the hidden C needs
// none. B gets 0.00 and the workbook is still saved.
TEST_F(ExportExcelTest, FormatColsAreTakenByGridColumnSoHiddenOnesMayBeUncovered) {
  // Three grid columns, the last hidden: two formats cover the shown ones.
  const std::vector<std::string> formats = {"@", "0.00"};
  Export(testing::MakeFakeGrid({{"A"}, {"B"}, {"C", false}}, {{{"a", 2}}}), "/tmp/f.xlsx", false,
         &formats);
  ExpectNoMessage();
  EXPECT_EQ(Format(2, 2), "0.00");
  EXPECT_THAT(excel_.log.Starting("SaveAs"), ElementsAre("SaveAs(/tmp/f.xlsx)"));
}

// Every grid has a second column holding text that is not a number. With #.00 on that column the
// conversion fails with the type-mismatch description. With one format only, shown column B has no
// entry and the invalid-argument description appears. With no formats the text is written fine and
// the fake fails at SaveAs instead. In each case the message is the error's description alone, and
// the run ends with Close(False) then Quit.
TEST_F(ExportExcelTest, ErrorsStopTheExportWithTheirDescriptionAndDropTheWorkbook) {
  struct Case {
    const char* name;
    std::vector<std::string> formats;  // empty: no FormatCols
    std::string failOn;
    std::string message;
  };
  const Case cases[] = {
      {"text under a numeric format", {"@", "#.00"}, "", "Tipos incompatíveis"},
      {"fewer formats than shown columns", {"@"}, "",
       "Chamada de procedimento ou argumento inválido"},
      {"save refused", {}, "SaveAs", "Falha simulada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    excel_.log.Clear();
    messages_.shown.clear();
    // An empty failOn leaves the fake failing on nothing.
    excel_.failOn = c.failOn;
    Export(testing::MakeFakeGrid({{"A"}, {"B"}}, {{{"a", "not a number"}}}), "/tmp/e.xls",
           false, c.formats.empty() ? nullptr : &c.formats);
    ExpectMessage(c.message);
    EXPECT_EQ(excel_.log.Calls().end()[-2], "Close(False)");
    EXPECT_EQ(excel_.log.Calls().back(), "Quit");
  }
}

// The second record fails when its visibility is read. The first record has already been written
// to row 2 by then, so that cell stays filled while the workbook is dropped unsaved.
TEST_F(ExportExcelTest, AFailingGridMemberStopsTheExport) {
  auto grid = testing::MakeFakeGrid({{"A"}}, {{{"a"}}, {{"b"}}});
  grid->props.at(grid::kRecords).As<testing::FakeGridObject>()->At(1)->failures.emplace(
      grid::kRecordVisible, Error(err::kAutomation, "Registo indisponível", "grid"));
  Export(grid);
  ExpectMessage("Registo indisponível");
  ExpectAbandoned();
  EXPECT_EQ(Value(2, 1), "\"a\"");
}

// Only the last four characters are compared, without regard to case. Any spelling of xlsx, even
// the bare name xlsx, saves with no format argument. Names ending in .xls or .csv, a name with a
// trailing space, and a name with no extension all save with format argument 56.
TEST_F(ExportExcelTest, TheSaveFormatFollowsTheLastFourCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/a.xlsx", "SaveAs(/tmp/a.xlsx)"},   {"/tmp/a.XLSX", "SaveAs(/tmp/a.XLSX)"},
      {"/tmp/a.XlSx", "SaveAs(/tmp/a.XlSx)"},   {"xlsx", "SaveAs(xlsx)"},
      {"/tmp/a.xls", "SaveAs(/tmp/a.xls,56)"},  {"/tmp/a.csv", "SaveAs(/tmp/a.csv,56)"},
      {"/tmp/a.xlsx ", "SaveAs(/tmp/a.xlsx ,56)"}, {"/tmp/a", "SaveAs(/tmp/a,56)"},
  };
  for (const auto& [file, call] : cases) {
    excel_.log.Clear();
    Export(testing::MakeFakeGrid({{"A"}}, {}), file);
    EXPECT_THAT(excel_.log.Starting("SaveAs"), ElementsAre(call));
  }
  ExpectNoMessage();
}

// With no records nothing is written in row 2, but the header is still written in bold and the
// file is saved.
TEST_F(ExportExcelTest, AnEmptyGridSavesTheHeaderOnly) {
  Export(testing::MakeFakeGrid({{"A"}, {"B"}}, {}));
  ExpectNoMessage();
  EXPECT_THAT(excel_.log.Starting("Cells(2,"), IsEmpty());
  EXPECT_EQ(Value(1, 2), "\"B\"");
  EXPECT_TRUE(excel_.Cell(1, 2).bold);
  EXPECT_THAT(excel_.log.Starting("SaveAs"), ElementsAre("SaveAs(/tmp/out.xlsx)"));
}

// The first item holds a blank value and an icon entry, even one of 0, so its caption Legenda is
// written first and then overwritten by the usual value, format, value sequence. The second item
// has no icon, and its caption is never written.
TEST_F(ExportExcelTest, ABlankItemWithAnIconGetsItsCaptionBeforeTheValueReplacesIt) {
  auto grid = testing::MakeFakeGrid({{"A"}, {"B"}}, {{{" ", " "}}});
  auto withIcon = testing::FakeItem(grid, 0, 0);
  withIcon->props[grid::kItemIcon] = int32_t{0};
  withIcon->props[grid::kItemCaption] = std::string("Legenda");
  testing::FakeItem(grid, 0, 1)->props[grid::kItemCaption] = std::string("Sem ícone");
  Export(grid);
  EXPECT_THAT(excel_.log.Starting("Cells(2,1).Value"),
              ElementsAre("Cells(2,1).Value=\"Legenda\"", "Cells(2,1).Value=\" \"",
                          "Cells(2,1).Value=\" \""));
  EXPECT_THAT(excel_.log.Starting("Cells(2,2).Value"),
              ElementsAre("Cells(2,2).Value=\" \"", "Cells(2,2).Value=\" \""));
}

// Each case gets its own registry and fake, so the fixture's registration does not answer. A
// running instance is attached with GetObject, otherwise one is created; when neither is possible,
// the creation error is shown and nothing is logged.
TEST_F(ExportExcelTest, AttachesToARunningApplicationBeforeCreatingOne) {
  struct Case {
    bool running, creatable;
    std::vector<std::string> firstCalls;
    std::string message;  // empty: none
  };
  const Case cases[] = {
      {true, true, {"GetObject", "Workbooks.Add"}, ""},
      {false, true, {"CreateObject", "Workbooks.Add"}, ""},
      {false, false, {}, "O componente não consegue criar o objecto"},
  };
  for (const Case& c : cases) {
    ClassRegistry registry;
    testing::FakeSpreadsheet excel;
    excel.Register(registry, c.running, c.creatable);
    platform_.factory = &registry;
    messages_.shown.clear();
    Export(testing::MakeFakeGrid({{"A"}}, {}));
    const auto& calls = excel.log.Calls();
    // std::min keeps the slice within the log when fewer than two calls were made.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + std::min(calls.size(), size_t{2})),
              c.firstCalls);
    if (c.message.empty()) {
      ExpectNoMessage();
      EXPECT_EQ(calls.back(), "Quit");  // a running instance is quit too
    } else {
      ExpectMessage(c.message);
    }
  }
}

// A null grid fails only after the workbook exists, so the workbook is abandoned. A null factory
// fails at creation with the cannot-create message. With no message boxes either, the error must
// still not escape to the caller, and the factory stays null for that last call too.
TEST_F(ExportExcelTest, NothingReachesTheCallerWithoutAGridOrAFactory) {
  Export(nullptr);
  ExpectMessage("Variável de objecto ou variável de bloco With não definida");
  ExpectAbandoned();

  messages_.shown.clear();
  platform_.factory = nullptr;
  Export(testing::MakeFakeGrid({{"A"}}, {}));
  ExpectMessage("O componente não consegue criar o objecto");

  platform_.messages = nullptr;
  EXPECT_NO_THROW(Export(testing::MakeFakeGrid({{"A"}}, {})));
}

}  // namespace
}  // namespace tarvonel
