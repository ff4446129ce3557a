/*
 * Tests the spreadsheet automation object, checking each effect in the underlying workbook model
 * rather than only through the automation calls. The class registry creates instances by name and
 * attaches to a running one. Cells turn each Variant into a stored value and a number format. Bad
 * references, values and formats raise error numbers, and closing or quitting makes the objects
 * refuse further use. The fixture builds an application, a workbook, its active sheet and a
 * reference to the model's first sheet. Each test writes through the sheet with 1-based rows and
 * columns and reads the 0-based model.
 */
#include "backends/spreadsheet/application.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends_spreadsheet/temp_dir.h"
#include "core/class_registry.h"
#include "core/error.h"

namespace tarvonel::spreadsheet {
namespace {

// Returns the number of the Error that f throws, or 0 when f returns normally; exceptions of any
// other type pass through to the test.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// Empty when the object is not a SpreadsheetApplication, which the ASSERT_TRUE below relies on.
std::shared_ptr<SpreadsheetApplication> AsApp(const ObjectPtr& o) {
  return std::dynamic_pointer_cast<SpreadsheetApplication>(o);
}

// GetObject fails while no instance lives and otherwise yields the newest one. An instance leaves
// that list on Quit or when its last reference goes, so the earlier one becomes the answer again.
TEST(SpreadsheetRegistrationTest, AttachesToTheLatestInstanceNotYetQuit) {
  ClassRegistry registry;
  RegisterSpreadsheet(registry);
  auto get = [&] { return AsApp(registry.GetObject("excel.application")); };

  EXPECT_EQ(ErrorOf([&] { get(); }), err::kCannotCreateObject);
  auto first = AsApp(registry.CreateObject(kSpreadsheetClassName));
  ASSERT_TRUE(first);
  EXPECT_EQ(get(), first);
  auto second = AsApp(registry.CreateObject(kSpreadsheetClassName));
  EXPECT_NE(second, first);
  EXPECT_EQ(get(), second);
  second->Quit();
  EXPECT_EQ(get(), first);
  first.reset();  // released without quitting: gone with its last reference
  EXPECT_EQ(ErrorOf([&] { get(); }), err::kCannotCreateObject);
}

class ApplicationTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order (dir_, app_, book_, sheet_, model_), so each
  // initialiser here can use the one before it; reordering the fields would read an unset app_ or
  // book_.
  ApplicationTest()
      : app_(std::make_shared<SpreadsheetApplication>()),
        book_(app_->AddWorkbook()),
        sheet_(book_->ActiveSheet()),
        model_(book_->Model().Sheet(0)) {}

  testing::TempDir dir_;
  std::shared_ptr<SpreadsheetApplication> app_;
  std::shared_ptr<SpreadsheetWorkbook> book_;
  std::shared_ptr<excel::Worksheet> sheet_;
  // A reference into book_'s model; it stays valid as long as book_ holds the workbook.
  Worksheet& model_;
};

TEST_F(ApplicationTest, CellsTakeVariantsAsTheApplicationDoes) {
  struct Case {
    Variant value;
    std::string preset;  // format before the write
    CellValue stored;
    std::string format;
  };
  // Dates are stored as day serials, but the model counts a day that never existed in 1900.
  // Date{2} is stored as 1.0, while from Date{61} (1-3-1900) on the two counts agree. A fraction
  // adds a time to the format, and a pure fraction gets a time-only format. A preset format is
  // kept, and a date before the epoch becomes General text.
  const Case cases[] = {
      {int16_t{7}, "", 7.0, kGeneral},
      {true, "", true, kGeneral},
      {"texto", "", std::string("texto"), kGeneral},
      {Variant(Null{}), "", std::monostate{}, kGeneral},
      {Date{43862}, "", 43862.0, "m/d/yyyy"},         // 1-2-2020
      {Date{43862.75}, "", 43862.75, "m/d/yyyy h:mm"},
      {Date{2}, "", 1.0, "m/d/yyyy"},                  // 1-1-1900 is day 1 there
      {Date{61}, "", 61.0, "m/d/yyyy"},                // from 1-3-1900 the counts agree
      {Date{0.5}, "", 0.5, "h:mm:ss"},
      {Date{43862}, "dd-mm-yyyy", 43862.0, "dd-mm-yyyy"},
      {Date{-1}, "", std::string("1899-12-29"), kGeneral},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // Cells rows start at 1 while the model's start at 0, hence i + 1 here and i in the checks.
    const auto cell = sheet_->Cells(static_cast<int32_t>(i) + 1, 1);
    // Each case overwrites an existing text cell, so the Null case proves a write clears the cell
    // to monostate.
    cell->SetValue("antes");
    if (!c.preset.empty()) cell->SetNumberFormat(c.preset);
    cell->SetValue(c.value);
    EXPECT_EQ(model_.Value(static_cast<int32_t>(i), 0), c.stored);
    EXPECT_EQ(model_.Style(static_cast<int32_t>(i), 0).numberFormat, c.format);
  }
}

TEST_F(ApplicationTest, RangesColumnsAndFontsReachTheModel) {
  sheet_->Cells(2, 3)->SetValue("x");
  // A lower-case, absolute reference names the same cell as Cells(2, 3), which is model (1, 2).
  sheet_->GetRange("$c$2")->GetFont()->SetBold(true);
  sheet_->Columns(3)->SetHorizontalAlignment(excel::kAlignRight);
  sheet_->Columns(3)->AutoFit();
  sheet_->GetRange("B7")->Select();
  EXPECT_EQ(model_.Style(1, 2), (CellStyle{kGeneral, true, Align::Right}));
  EXPECT_TRUE(model_.ColumnWidth(2).has_value());
  // B7 is row 7, column 2, so the model's 0-based selection is (6, 1).
  EXPECT_EQ(model_.Selection(), std::make_pair(6, 1));
}

TEST_F(ApplicationTest, RefusesBadReferencesValuesAndFormats) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"row 0", [&] { sheet_->Cells(0, 1); }},
      {"column past the end", [&] { sheet_->Cells(1, kMaxColumns + 1); }},
      {"reference without row", [&] { sheet_->GetRange("A"); }},
      {"reference backwards", [&] { sheet_->GetRange("1A"); }},
      {"a range of cells", [&] { sheet_->GetRange("A1:B2"); }},
      {"unknown alignment", [&] { sheet_->Cells(1, 1)->SetHorizontalAlignment(7); }},
      {"a value for a whole column", [&] { sheet_->Columns(1)->SetValue(1); }},
      {"unknown file format", [&] { book_->SaveAs(dir_.File("x.xls"), 43); }},
      {"empty file name", [&] { book_->SaveAs(""); }},
  };
  // Every bad call raises kSpreadsheet, while an object value raises kTypeMismatch; the empty
  // folder shows no SaveAs wrote a file before failing.
  for (const auto& [name, f] : cases) EXPECT_EQ(ErrorOf(f), err::kSpreadsheet) << name;
  EXPECT_EQ(ErrorOf([&] { sheet_->Cells(1, 1)->SetValue(Variant(ObjectPtr())); }),
            err::kTypeMismatch);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(ApplicationTest, SaveAsWritesTheDefaultFormatOrTheClassicOne) {
  sheet_->Cells(1, 1)->SetValue("x");
  book_->SaveAs(dir_.File("a.xlsx"));
  book_->SaveAs(dir_.File("b.xls"), excel::kFormatExcel8);
  // The default format is chosen by the argument, not the extension, and FullName follows the last
  // save.
  book_->SaveAs(dir_.File("c.dat"), excel::kFormatWorkbookDefault);
  EXPECT_EQ(book_->FullName(), dir_.File("c.dat"));
  EXPECT_THAT(dir_.Names(), ::testing::ElementsAre("a.xlsx", "b.xls", "c.dat"));
}

TEST_F(ApplicationTest, ClosingAndQuittingEndTheObjects) {
  EXPECT_EQ(app_->ActiveWorkbook(), book_);
  auto other = app_->AddWorkbook();
  EXPECT_EQ(app_->ActiveWorkbook(), other);
  // Closing the active workbook makes the earlier one active again, and the closed one refuses
  // further calls with kAutomation.
  other->Close(false);
  EXPECT_EQ(app_->ActiveWorkbook(), book_);
  EXPECT_EQ(ErrorOf([&] { other->ActiveSheet(); }), err::kAutomation);

  // Quit closes every workbook and turns sheets and collections into kAutomation errors; a second
  // Quit does nothing.
  app_->Quit();
  EXPECT_TRUE(app_->Open().empty());
  EXPECT_EQ(ErrorOf([&] { sheet_->Cells(1, 1)->SetValue(1); }), err::kAutomation);
  EXPECT_EQ(ErrorOf([&] { app_->GetWorkbooks(); }), err::kAutomation);
  EXPECT_NO_THROW(app_->Quit());
}

}  // namespace
}  // namespace tarvonel::spreadsheet
