/*
 * Exercises the spreadsheet Worksheet and Workbook. The tests cover how column formats combine
 * with cell formats, how AutoFitColumn measures the text a cell shows, and how DisplayNumber
 * renders a number under a format. They also check which values, sheet names and formats are
 * refused, and how SaveXlsx and SaveXls write, replace and fail. The save tests get a fresh
 * TempDir per test and use its sorted Names listing to prove that no temporary file stays behind.
 * Failure turns a thrown Error into its number and description, so refusal cases can be listed as
 * tables.
 */
#include "backends/spreadsheet/workbook.h"
#include "backends/spreadsheet/number_format.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends_spreadsheet/temp_dir.h"
#include "core/error.h"
#include "platform/spreadsheet.h"

namespace tarvonel::spreadsheet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads the whole file in binary so the saved signatures and old contents compare byte for byte; a
// missing file gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes raw bytes to stand as an existing file that a later save must either replace or keep.
void Spit(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Runs `f` and answers the error number and description it raised.
std::pair<int32_t, std::string> Failure(const std::function<void()>& f) {
  // Only Error is caught; any other exception escapes and fails the test instead of being read as
  // a refusal.
  try {
    f();
  } catch (const Error& e) {
    return {e.Number(), e.Description()};
  }
  // Number 0 is the mark that `f` returned normally.
  return {0, "no error"};
}

TEST(WorksheetTest, ColumnFormatsReachTheCellsItHoldsAndTheOnesMadeLater) {
  Workbook book;
  Worksheet& s = book.AddSheet("S");
  s.SetText(0, 0, "antes");
  s.SetBold(0, 0, true);
  s.SetText(0, 1, "vizinha");
  // Set after cell (0,0) already holds bold text, so the column format must reach an existing cell
  // as well as cells created later, such as (5,0).
  s.SetColumnAlign(0, Align::Center);
  s.SetNumber(5, 0, 1);
  s.SetAlign(6, 0, Align::Left);  // a cell's own format still wins

  EXPECT_EQ(s.Style(0, 0), (CellStyle{kGeneral, true, Align::Center}));
  EXPECT_EQ(s.Style(5, 0), (CellStyle{kGeneral, false, Align::Center}));
  EXPECT_EQ(s.Style(6, 0).align, Align::Left);
  // Column 1 never received the column format, so its cell keeps the default style.
  EXPECT_EQ(s.Style(0, 1), CellStyle{});
  EXPECT_EQ(s.ColumnStyle(0).align, Align::Center);
}

TEST(WorksheetTest, AutoFitMeasuresWhatTheCellsShow) {
  struct Case {
    const char* name;
    std::function<void(Worksheet&)> fill;  // column 0
    std::optional<double> width;
  };
  // Plain text is expected at its shown character count plus 0.71. For example, "1234.50" has 7
  // characters, giving 7.71, and "-1,234,567.89 €" has 15, giving 15.71.
  const Case cases[] = {
      {"text", [](Worksheet& s) { s.SetText(0, 0, "abc"); }, 3.71},
      {"characters, not bytes", [](Worksheet& s) { s.SetText(0, 0, "Ação"); }, 4.71},
      {"bold is wider",
       [](Worksheet& s) {
         s.SetText(0, 0, "abc");
         s.SetBold(0, 0, true);
       },
       4.01},
      {"the widest cell",
       [](Worksheet& s) {
         s.SetText(0, 0, "ab");
         s.SetText(3, 0, "abcdefgh");
       },
       8.71},
      {"a number under its format",
       [](Worksheet& s) {
         s.SetNumber(0, 0, 1234.5);
         s.SetNumberFormat(0, 0, "#.00");
       },
       7.71},
      {"grouping and a literal",
       [](Worksheet& s) {
         s.SetNumber(0, 0, -1234567.891);
         s.SetNumberFormat(0, 0, "#,##0.00 \"€\"");
       },
       15.71},
      {"a fraction below one under #.00",
       [](Worksheet& s) {
         s.SetNumber(0, 0, 0.5);
         s.SetNumberFormat(0, 0, "#.00");
       },
       3.71},
      {"longest line of several", [](Worksheet& s) { s.SetText(0, 0, "ab\ncdefg\nc"); }, 5.71},
      {"nothing shown", [](Worksheet& s) { s.SetNumberFormat(0, 0, "@"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book;
    Worksheet& s = book.AddSheet("S");
    // A width of 30 is set first, so each case proves that AutoFitColumn replaces it. In the
    // "nothing shown" case it clears the width rather than keeping 30.
    s.SetColumnWidth(0, 30);
    c.fill(s);
    s.AutoFitColumn(0);
    // The 0.005 tolerance allows for the two decimals the expected widths are written with.
    if (c.width)
      EXPECT_NEAR(s.ColumnWidth(0).value_or(-1), *c.width, 0.005);
    else
      EXPECT_EQ(s.ColumnWidth(0), std::nullopt);
  }
}

// What a number shows under a number format, as printf's digits give it:
// ties of the binary value, signs of what rounds to zero, long numbers.
TEST(WorksheetTest, NumbersShowTheirDecimalRounded) {
  // Under "0.00", -0.001 shows "0.00" with no minus sign because it rounds to zero. 9.995 carries
  // into a new digit, giving "10.00", and "#" drops the leading zero of -0.004, giving ".00".
  const struct {
    double value;
    const char* format;
    std::string shown;
  } cases[] = {
      {0.125, "0.00", "0.13"},          {2.675, "#.00", "2.68"},
      {9.995, "0.00", "10.00"},         {-0.001, "0.00", "0.00"},
      {-0.004, "#.00", ".00"},          {0.5, "0%", "50%"},
      {123.456, "000000.0", "000123.5"}, {-1234567.891, "#,##0.00 \"€\"", "-1,234,567.89 €"},
      {1e21, "#,##0", "1,000,000,000,000,000,000,000"},
      {0x1p70, "#,##0", "1,180,591,620,717,411,303,424"},
      {1234.5, "General", "1234.5"},   {1234.5, "0.0E+00", "1.234E+03"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayNumber(c.value, c.format), c.shown) << c.value << " " << c.format;
  // A whole number shows every digit of its binary value.
  EXPECT_EQ(DisplayNumber(1e300, "0.00").substr(0, 24), "100000000000000005250476");
  // 1e300 shows 301 integer digits, then a point and two decimals: 301 + 1 + 2 = 304 characters.
  EXPECT_EQ(DisplayNumber(1e300, "0.00").size(), 304u);
  const std::string longest = DisplayNumber(1e300, "0." + std::string(120, '0'));
  // With 120 decimals the length is 301 + 1 + 120 = 422, and index 301 is the point right after
  // the integer digits.
  EXPECT_EQ(longest.size(), 422u);
  EXPECT_EQ(longest[301], '.');
}

TEST(WorksheetTest, AnEmptyTextEmptiesTheCellAndKeepsItsFormat) {
  Workbook book;
  Worksheet& s = book.AddSheet("S");
  s.SetText(0, 0, "algo");
  s.SetNumberFormat(0, 0, "@");
  s.SetText(0, 0, "");
  // The value becomes empty (monostate), while the "@" format set earlier stays on the cell.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.Value(0, 0)));
  EXPECT_EQ(s.Style(0, 0).numberFormat, "@");
}

TEST(WorksheetTest, RefusesWhatNoWorkbookCanHold) {
  Workbook book;
  Worksheet& s = book.AddSheet("S");
  // Rows and columns count from 0, so kMaxRows and kMaxColumns are one past the last valid index.
  // "s" collides with the existing "S", so sheet names are compared without case.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"not a number", [&] { s.SetNumber(0, 0, std::nan("")); }},
      {"infinity", [&] { s.SetNumber(0, 0, std::numeric_limits<double>::infinity()); }},
      {"past the last row", [&] { s.SetNumber(kMaxRows, 0, 1); }},
      {"past the last column", [&] { s.SetText(0, kMaxColumns, "x"); }},
      {"negative row", [&] { s.SetBold(-1, 0, true); }},
      {"text too long", [&] { s.SetText(0, 0, std::string(kMaxTextLength + 1, 'a')); }},
      {"empty sheet name", [&] { book.AddSheet(""); }},
      {"sheet name with a slash", [&] { book.AddSheet("a/b"); }},
      {"sheet name too long", [&] { book.AddSheet(std::string(32, 'a')); }},
      {"sheet name taken", [&] { book.AddSheet("s"); }},
      {"sheet name with a control character", [&] { book.AddSheet("Vendas\x01"); }},
      {"sheet name with a tab", [&] { book.AddSheet("a\tb"); }},
      {"sheet name with NUL", [&] { book.AddSheet(std::string("a\0b", 3)); }},
      {"sheet name with U+FFFF", [&] { book.AddSheet("a\xEF\xBF\xBF"); }},
      {"sheet name not UTF-8", [&] { book.AddSheet("Fa\xE7" "a"); }},
      {"sheet name starting with a quote", [&] { book.AddSheet("'Vendas"); }},
      {"sheet name ending with a quote", [&] { book.AddSheet("Vendas'"); }},
      {"number format with a control character", [&] { s.SetNumberFormat(0, 0, "0.00\x02"); }},
      {"column format not UTF-8", [&] { s.SetColumnNumberFormat(0, "0 \x80"); }},
      {"number format too long", [&] { s.SetNumberFormat(0, 0, std::string(kMaxNumberFormatLength + 1, '0')); }},
      {"column format too long", [&] { s.SetColumnNumberFormat(0, std::string(kMaxNumberFormatLength + 1, '0')); }},
  };
  for (const auto& [name, f] : cases) {
    SCOPED_TRACE(name);
    const int32_t number = Failure(f).first;
    // Either error number counts as a refusal, because range and content checks may raise
    // different ones.
    EXPECT_TRUE(number == err::kSpreadsheet || number == err::kOverflow) << number;
  }
  s.SetText(0, 0, std::string(kMaxTextLength, 'a'));  // the limits themselves fit
  s.SetNumberFormat(0, 0, std::string(kMaxNumberFormatLength, '0'));
  book.AddSheet("O'Neil");  // a quote inside is fine
  // Two sheets, "S" and "O'Neil", show that none of the refused AddSheet calls added a sheet.
  EXPECT_EQ(book.SheetCount(), 2u);
}

class SaveTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(SaveTest, EachFormatStartsWithItsOwnSignature) {
  Workbook book;
  book.AddSheet("S").SetNumber(0, 0, 1);
  book.SaveXlsx(dir_.File("a.xlsx"));
  book.SaveXls(dir_.File("a.xls"));
  EXPECT_EQ(Slurp(dir_.File("a.xlsx")).substr(0, 2), "PK");
  EXPECT_EQ(Slurp(dir_.File("a.xls")).substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  // Only the two targets are present, so no temporary file from either save remains in the folder.
  EXPECT_THAT(dir_.Names(), ElementsAre("a.xls", "a.xlsx"));
}

TEST_F(SaveTest, AFailedSaveLeavesTheOldFileAndNoTemporaryOne) {
  Workbook tooLong;
  // kMaxXlsRows as a zero-based index is one row past what the classic format can hold.
  tooLong.AddSheet("S").SetNumber(kMaxXlsRows, 0, 1);  // row 65537
  Workbook noSheet;
  Workbook fine;
  fine.AddSheet("S").SetNumber(0, 0, 1);
  // A directory named like the target makes the .xlsx save fail.
  std::filesystem::create_directory(dir_.File("pasta.xlsx"));

  struct Case {
    const char* name;
    std::function<void()> save;
    std::string file;
    std::string reason;
  };
  // An empty reason matches any description, so those cases check only the common prefix.
  const Case cases[] = {
      {"beyond the classic rows", [&] { tooLong.SaveXls(dir_.File("old.xls")); }, "old.xls",
       "65536 linhas"},
      {"no sheet", [&] { noSheet.SaveXls(dir_.File("old.xls")); }, "old.xls", "não tem folhas"},
      {"no sheet in a new .xlsx", [&] { noSheet.SaveXlsx(dir_.File("nova.xlsx")); }, "", "não tem folhas"},
      {"a folder in the way", [&] { fine.SaveXlsx(dir_.File("pasta.xlsx")); }, "", ""},
      {"missing folder", [&] { fine.SaveXls(dir_.File("nada/x.xls")); }, "", ""},
  };
  Spit(dir_.File("old.xls"), "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [number, description] = Failure(c.save);
    EXPECT_EQ(number, err::kSpreadsheet);
    EXPECT_THAT(description, HasSubstr("Não foi possível gravar o ficheiro"));
    EXPECT_THAT(description, HasSubstr(c.reason));
    // Checked after every case: old.xls survives, and neither nova.xlsx nor any temporary file
    // appears.
    EXPECT_THAT(dir_.Names(), ElementsAre("old.xls", "pasta.xlsx"));
  }
  EXPECT_EQ(Slurp(dir_.File("old.xls")), "old");
}

size_t OpenDescriptors() {
  // Counts the entries of /proc/self/fd. The iterator's own descriptor is counted each time, so
  // before and after stay comparable.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST_F(SaveTest, RepeatedSavesLeaveNoDescriptorOpen) {
  // A long-running process saves again and again: a workbook with empty
  // sheets around one with cells.
  Workbook book;
  book.AddSheet("Vazia");
  Worksheet& data = book.AddSheet("Dados");
  data.SetNumber(0, 0, 1);
  data.SetText(1, 1, "texto");
  book.AddSheet("Outra vazia").SetColumnWidth(2, 12);
  for (const char* name : {"f.xlsx", "f.xls"}) {
    SCOPED_TRACE(name);
    const bool xlsx = std::string(name).ends_with(".xlsx");
    const size_t before = OpenDescriptors();
    // Each pass overwrites the same file, so 200 passes would expose even one descriptor leaked
    // per save.
    for (int i = 0; i < 200; ++i) xlsx ? book.SaveXlsx(dir_.File(name)) : book.SaveXls(dir_.File(name));
    EXPECT_EQ(OpenDescriptors(), before);
  }
  EXPECT_THAT(dir_.Names(), ElementsAre("f.xls", "f.xlsx"));
}

TEST_F(SaveTest, ReplacingAFileKeepsItsPermissions) {
  Workbook book;
  book.AddSheet("S").SetText(0, 0, "novo");
  for (const char* name : {"p.xlsx", "p.xls"}) {
    Spit(dir_.File(name), "old");
    // 0640 differs from the usual default mode, so keeping it shows that the replacement took over
    // the old file's permissions.
    ASSERT_EQ(::chmod(dir_.File(name).c_str(), 0640), 0);
  }
  book.SaveXlsx(dir_.File("p.xlsx"));
  book.SaveXls(dir_.File("p.xls"));
  for (const char* name : {"p.xlsx", "p.xls"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    EXPECT_NE(Slurp(dir_.File(name)), "old");
  }
}

}  // namespace
}  // namespace tarvonel::spreadsheet
