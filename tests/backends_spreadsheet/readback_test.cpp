// Files written by the backend, read back by independent readers (openpyxl
// for .xlsx, xlrd for .xls) through read_workbook.py.
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends/spreadsheet/application.h"
#include "backends/spreadsheet/memory_grid.h"
#include "backends/spreadsheet/workbook.h"
#include "backends_spreadsheet/temp_dir.h"
#include "core/class_registry.h"
#include "core/date.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/regional.h"
#include "core/text.h"
#include "gridexport/export_excel.h"
#include "support/fake_messages.h"

namespace tarvonel::spreadsheet {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> ReadBack(const std::string& path, bool exact = false) {
  const std::string python = READER_PYTHON;
  if (python.empty()) {
    ADD_FAILURE() << "python3 with openpyxl and xlrd is missing; run scripts/setup.sh";
    return {};
  }
  const std::string command =
      python + " " + READER_SCRIPT + (exact ? " --exact '" : " '") + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// Python's repr of a double: the shortest text that reads back as it.
std::string PythonRepr(double v) {
  char buf[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    // 1e+21 as Python writes it: 1e+21; 2.5e-300 stays.
    std::string exponent = s.substr(e + 1);
    const char sign = exponent[0];
    exponent = exponent.substr(1);
    while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
    s = s.substr(0, e) + "e" + sign + exponent;
  } else if (s.find('.') == std::string::npos && s.find("inf") == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The lines of a dump that describe cells (not widths or the selection).
std::vector<std::string> CellLines(const std::vector<std::string>& dump) {
  std::vector<std::string> out;
  for (const auto& l : dump)
    if (l.rfind("width ", 0) != 0 && l.rfind("selected ", 0) != 0) out.push_back(l);
  return out;
}

// Column widths of a dump by column letter.
std::map<std::string, double> Widths(const std::vector<std::string>& dump) {
  std::map<std::string, double> out;
  for (const auto& l : dump) {
    if (l.rfind("width ", 0) != 0) continue;
    const size_t space = l.find(' ', 6);
    out[l.substr(6, space - 6)] = std::stod(l.substr(space + 1));
  }
  return out;
}

class ReadBackTest : public ::testing::Test {
 protected:
  ReadBackTest() {
    RegisterSpreadsheet(registry_);
    platform_.factory = &registry_;
    platform_.messages = &messages_;
    platform_.regional = &regional_;
  }

  testing::TempDir dir_;
  ClassRegistry registry_;
  testing::FakeMessageBoxes messages_;
  Regional regional_ = Regional::Portuguese();
  Platform platform_;
};

TEST_F(ReadBackTest, AnExportedGridReadsTheSameFromXlsxAndXls) {
  auto grid = std::make_shared<MemoryGrid>();
  grid->AddColumn("Código", true, grid::kAlignLeft);
  grid->AddColumn("Interno", false);
  grid->AddColumn("Descrição", true, grid::kAlignCenter);
  grid->AddColumn("Preço", true, grid::kAlignRight);
  grid->AddColumn("Qtd", true, grid::kAlignRight);
  grid->AddColumn("Activo", true, grid::kAlignLeft);
  grid->AddColumn("NIF", true, grid::kAlignLeft);
  grid->AddColumn("Observações", true, 5);
  grid->AddRecord({"A001", "x", "Caneta azul", 1.5, int32_t{10}, true, "501234567", "Ação €"});
  grid->AddRecord({"A002", "x", "Lápis", "2,25", Variant(), false, int32_t{123456789}, ""});
  grid->AddRecord({"Z999", "x", "Escondido", 1.0, 1.0, true, "", ""}, /*visible=*/false);
  grid->AddRecord({"B003", "x", "Borracha", 1234.567, int32_t{3}, true, "", "linha1\nlinha2"});

  const std::vector<std::string> expected = {
      "sheet Folha1",
      "A1 text Código fmt=General bold=1 align=left",
      "B1 text Descrição fmt=General bold=1 align=center",
      "C1 text Preço fmt=General bold=1 align=right",
      "D1 text Qtd fmt=General bold=1 align=right",
      "E1 text Activo fmt=General bold=1 align=left",
      "F1 text NIF fmt=General bold=1 align=left",
      "G1 text Observações fmt=General bold=1 align=left",
      "A2 text A001 fmt=@ bold=0 align=left",
      "B2 text Caneta azul fmt=@ bold=0 align=center",
      "C2 number 1.5 fmt=#.00 bold=0 align=right",
      "D2 number 10 fmt=#.00 bold=0 align=right",
      "E2 number -1 fmt=#.00 bold=0 align=left",
      "F2 text 501234567 fmt=@ bold=0 align=left",
      "G2 text Ação € fmt=@ bold=0 align=left",
      "A3 text A002 fmt=@ bold=0 align=left",
      "B3 text Lápis fmt=@ bold=0 align=center",
      "C3 number 2.25 fmt=#.00 bold=0 align=right",
      "D3 number 0 fmt=#.00 bold=0 align=right",
      "E3 number 0 fmt=#.00 bold=0 align=left",
      "F3 text 123456789 fmt=@ bold=0 align=left",
      "G3 blank  fmt=@ bold=0 align=left",
      "A4 text B003 fmt=@ bold=0 align=left",
      "B4 text Borracha fmt=@ bold=0 align=center",
      "C4 number 1234.567 fmt=#.00 bold=0 align=right",
      "D4 number 3 fmt=#.00 bold=0 align=right",
      "E4 number -1 fmt=#.00 bold=0 align=left",
      "F4 blank  fmt=@ bold=0 align=left",
      "G4 text linha1\\nlinha2 fmt=@ bold=0 align=left",
  };
  cVwXtExportExcel exporter(platform_);
  exporter.ExportToExcel(grid, dir_.File("grelha.xlsx"), false, Variant(), nullptr);
  exporter.ExportToExcel(grid, dir_.File("grelha.xls"), false, Variant(), nullptr);
  ASSERT_THAT(messages_.shown, IsEmpty());
  EXPECT_THAT(dir_.Names(), ::testing::ElementsAre("grelha.xls", "grelha.xlsx"));

  const auto xlsx = ReadBack(dir_.File("grelha.xlsx"));
  const auto xls = ReadBack(dir_.File("grelha.xls"));
  EXPECT_THAT(CellLines(xlsx), ElementsAreArray(expected));
  EXPECT_THAT(CellLines(xls), ElementsAreArray(expected));
  EXPECT_THAT(xlsx, ::testing::Contains("selected A1"));

  // Fitted widths: the same in both files, and wider for longer contents.
  const auto wx = Widths(xlsx), wb = Widths(xls);
  ASSERT_EQ(wx.size(), 7u) << ::testing::PrintToString(xlsx);
  ASSERT_EQ(wb.size(), 7u) << ::testing::PrintToString(xls);
  for (const auto& [col, width] : wx) EXPECT_NEAR(width, wb.at(col), 0.1) << col;
  EXPECT_GT(wx.at("G"), wx.at("D"));  // "Observações" against "Qtd"
  EXPECT_GT(wx.at("B"), wx.at("A"));  // "Caneta azul" against "Código"
}

// A grid read only through its members: every object it hands out is
// wrapped again, so the export cannot take the typed way.
class LateBound : public Dispatch {
 public:
  explicit LateBound(DispatchPtr inner) : inner_(std::move(inner)) {}
  Variant Get(const Member& m, std::span<const Variant> args = {}) override { return Wrap(inner_->Get(m, args)); }
  void Put(const Member& m, const Variant& v, std::span<const Variant> args = {}) override { inner_->Put(m, v, args); }
  Variant Call(const Member& m, std::span<Variant> args = {}) override { return Wrap(inner_->Call(m, args)); }

 private:
  static Variant Wrap(Variant v) {
    if (auto d = v.IsObject() ? v.As<Dispatch>() : nullptr) return std::make_shared<LateBound>(std::move(d));
    return v;
  }
  DispatchPtr inner_;
};

// The typed reading of a grid that holds its values writes the same workbook
// as reading it member by member: values, captions of blank items with an
// icon, hidden columns and records, the selection, given formats.
TEST_F(ReadBackTest, ATypedGridExportsAsItsMembersRead) {
  auto grid = std::make_shared<MemoryGrid>();
  for (const char* caption : {"A", "Oculta", "C", "D", "E", "F", "G", "H", "I", "J"})
    grid->AddColumn(caption, std::string(caption) != "Oculta", grid::kAlignRight);
  const Date day = MakeDate(2024, 2, 29);
  // Columns C, E and I take numbers once formats are given.
  grid->AddRecord({"T1", "x", 1.5, Variant(), int16_t{5}, true, int32_t{7}, "  ", day, "1,5"});
  grid->AddRecord({"T2", "x", "2,25", int16_t{3}, "3", false, -2.5, std::string(), 0.1, int32_t{9}});
  grid->AddRecord({"T3", "x", 1e300, "", Variant(), Null{}, "Ação", 12345678.9, 2.0, "x"}, false);
  grid->AddRecord({"T4", "x", Variant(), " ", -0.0, "linha\nnova", int32_t{-1}, day, 3.25, Null{}});
  grid->SetItemCaption(0, 3, "legenda", 2);   // blank, icon: the caption first
  grid->SetItemCaption(3, 2, "outra", 0);
  grid->SetItemCaption(3, 3, "sem ícone", -1);
  grid->SetItemCaption(1, 4, "não em branco", 1);
  grid->SetSelected(0, true);
  grid->SetSelected(3, true);
  const std::vector<std::string> formats = {"@", "0", "#,##0.00", "@", "0.0", "General", "@", "dd-mm-yyyy", "0%", "@"};

  cVwXtExportExcel exporter(platform_);
  const auto lateBound = std::make_shared<LateBound>(grid);
  for (const bool onlySelected : {false, true})
    for (const auto* given : {static_cast<const std::vector<std::string>*>(nullptr), &formats})
      for (const char* ext : {".xlsx", ".xls"}) {
        SCOPED_TRACE(std::string(ext) + (onlySelected ? " selected" : "") + (given ? " formats" : ""));
        exporter.ExportToExcel(grid, dir_.File(std::string("t") + ext), onlySelected, Variant(), given);
        exporter.ExportToExcel(lateBound, dir_.File(std::string("l") + ext), onlySelected, Variant(), given);
        ASSERT_THAT(messages_.shown, IsEmpty());
        const auto typed = ReadBack(dir_.File(std::string("t") + ext), true);
        EXPECT_GT(typed.size(), 20u);
        EXPECT_EQ(typed, ReadBack(dir_.File(std::string("l") + ext), true));
      }
}

TEST_F(ReadBackTest, ModelFormatsAndValuesReadTheSameFromXlsxAndXls) {
  Workbook book;
  Worksheet& sheet = book.AddSheet("Dados");
  sheet.SetNumber(0, 0, 43862);                  // a date under a format of its own
  sheet.SetNumberFormat(0, 0, "dd-mm-yyyy");
  sheet.SetNumber(0, 1, 43862.5);                // the built-in short date with time
  sheet.SetNumberFormat(0, 1, "m/d/yyyy h:mm");
  sheet.SetBoolean(0, 2, true);
  sheet.SetNumber(0, 3, 0.125);
  sheet.SetNumberFormat(0, 3, "0.00%");
  sheet.SetText(1, 0, "Ελληνικά 中文");          // beyond Latin-1
  sheet.SetNumberFormat(1, 1, "#,##0.00 \"€\"");  // a formatted blank
  sheet.SetNumber(1, 2, -2.5);
  sheet.SetNumberFormat(1, 2, "#,##0.00 \"€\"");
  sheet.SetAlign(1, 2, Align::Right);
  sheet.SetBold(1, 2, true);
  sheet.Select(1, 2);
  const std::vector<std::string> expected = {
      "sheet Dados",
      "A1 number 43862 fmt=dd-mm-yyyy bold=0 align=general",
      "B1 number 43862.5 fmt=m/d/yyyy h:mm bold=0 align=general",
      "C1 bool TRUE fmt=General bold=0 align=general",
      "D1 number 0.125 fmt=0.00% bold=0 align=general",
      "A2 text Ελληνικά 中文 fmt=General bold=0 align=general",
      "B2 blank  fmt=#,##0.00 \"€\" bold=0 align=general",
      "C2 number -2.5 fmt=#,##0.00 \"€\" bold=1 align=right",
  };
  book.SaveXlsx(dir_.File("m.xlsx"));
  book.SaveXls(dir_.File("m.xls"));
  const auto xlsx = ReadBack(dir_.File("m.xlsx"));
  EXPECT_THAT(CellLines(xlsx), ElementsAreArray(expected));
  EXPECT_THAT(xlsx, ::testing::Contains("selected C2"));
  EXPECT_THAT(CellLines(ReadBack(dir_.File("m.xls"))), ElementsAreArray(expected));
}

TEST_F(ReadBackTest, EmojiAcrossTheStringTableRecordsReadTheSameFromXlsxAndXls) {
  // Texts of emoji, each two UTF-16 units, long enough to cross the string
  // table's records; a leading "€" (one unit) shifts them so that some record
  // ends between the two halves of an emoji.
  Workbook book;
  Worksheet& sheet = book.AddSheet("Emoji");
  std::vector<std::string> expected = {"sheet Emoji"};
  std::string emoji;
  for (int i = 0; i < 5000; ++i) emoji += i % 2 ? "😀" : "🧾";
  for (int32_t r = 0; r < 4; ++r) {
    std::string text;
    for (int32_t k = 0; k < r; ++k) text += "€";
    text += emoji;
    sheet.SetText(r, 0, text);
    expected.push_back("A" + std::to_string(r + 1) + " text " + text + " fmt=General bold=0 align=general");
  }
  book.SaveXlsx(dir_.File("emoji.xlsx"));
  book.SaveXls(dir_.File("emoji.xls"));
  // Compared whole: the texts are too long to print on a mismatch.
  EXPECT_TRUE(CellLines(ReadBack(dir_.File("emoji.xlsx"))) == expected);
  EXPECT_TRUE(CellLines(ReadBack(dir_.File("emoji.xls"))) == expected);
}

TEST_F(ReadBackTest, LongNumberFormatsOfWideCharactersReadBackWhole) {
  // Wide characters: each "€" takes two bytes in the .xls format record and
  // three in UTF-8, each "😀" four in both; the longest format Excel allows.
  std::string format = "0";
  while (true) {
    const std::string next = format + (format.size() % 7 ? "€" : "😀");
    if (text::ToUtf16(next).size() > kMaxNumberFormatLength) break;
    format = next;
  }
  ASSERT_GT(format.size(), 500u);
  for (const char* name : {"f.xls", "f.xlsx"}) {
    SCOPED_TRACE(name);
    Workbook book;
    Worksheet& sheet = book.AddSheet("F");
    sheet.SetNumber(0, 0, 1.5);
    sheet.SetNumberFormat(0, 0, format);
    std::string(name).ends_with(".xls") ? book.SaveXls(dir_.File(name)) : book.SaveXlsx(dir_.File(name));
    EXPECT_EQ(CellLines(ReadBack(dir_.File(name))),
              (std::vector<std::string>{"sheet F", "A1 number 1.5 fmt=" + format + " bold=0 align=general"}));
  }
}

TEST_F(ReadBackTest, AFormatNoCellUsesAnyMoreIsNotWritten) {
  // A format set on cells and then replaced by another: the workbook saves
  // with the formats its cells have.
  Workbook book;
  Worksheet& sheet = book.AddSheet("F");
  const std::string abandoned = std::string(200, '0') + ".00";
  sheet.SetNumber(0, 0, 2);
  sheet.SetNumberFormat(0, 0, abandoned);
  sheet.SetColumnNumberFormat(1, abandoned);
  sheet.SetNumberFormat(0, 0, "0.00");
  sheet.SetColumnNumberFormat(1, "0%");
  sheet.SetNumber(0, 1, 0.5);
  book.SaveXlsx(dir_.File("f.xlsx"));
  EXPECT_EQ(CellLines(ReadBack(dir_.File("f.xlsx"))),
            (std::vector<std::string>{"sheet F", "A1 number 2 fmt=0.00 bold=0 align=general",
                                      "B1 number 0.5 fmt=0% bold=0 align=general"}));
}

TEST_F(ReadBackTest, NumbersAndTextsReadBackExactlyFromXlsxAndXls) {
  // Numbers that 15 or 16 significant digits do not hold; texts with what
  // XML cannot carry as it is (NUL, control characters, a carriage return,
  // U+FFFE) and with what a reader would otherwise decode (_x0041_, or
  // _x005F closed by the escape of the NUL after it).
  const std::vector<double> numbers = {
      std::numeric_limits<double>::max(), 0.1 + 0.2, std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(), -1.0 / 3.0, 9007199254740993.0 - 1, 123456789.12345679,
      -2.5e-300, 1e21, 0.5};
  const std::vector<std::string> texts = {
      std::string(1, '\0') + "começa com NUL", std::string("corta\0aqui?", 11), "\x01\x02\x1f\x7f",
      "linha\r\nnova\ttab", "_x0041_ e _x005F_ literais", "\xEF\xBF\xBE\xEF\xBF\xBF fim", "  margens  ",
      "a<b & c>d \"aspas\" 'plicas'",
      std::string("_x005F\0 e _x0041", 16), "\tcomeça", "acaba\n", "\r", " ", "meio  meio"};
  Workbook book;
  Worksheet& sheet = book.AddSheet("Exacto");
  std::vector<std::string> expected = {"sheet Exacto"};
  for (size_t i = 0; i < numbers.size(); ++i) {
    sheet.SetNumber(0, static_cast<int32_t>(i), numbers[i]);
    expected.push_back(std::string(1, static_cast<char>('A' + i)) + "1 number " + PythonRepr(numbers[i]) +
                       " fmt=General bold=0 align=general");
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    sheet.SetText(1, static_cast<int32_t>(i), texts[i]);
    expected.push_back(std::string(1, static_cast<char>('A' + i)) + "2 text " + Hex(texts[i]) +
                       " fmt=General bold=0 align=general");
  }
  book.SaveXlsx(dir_.File("exacto.xlsx"));
  book.SaveXls(dir_.File("exacto.xls"));
  EXPECT_THAT(CellLines(ReadBack(dir_.File("exacto.xlsx"), true)), ElementsAreArray(expected));
  EXPECT_THAT(CellLines(ReadBack(dir_.File("exacto.xls"), true)), ElementsAreArray(expected));
}

TEST_F(ReadBackTest, NumbersStayExactUnderALocaleWithADecimalComma) {
  // A desktop host sets the user's locale for everything (Qt does); the
  // Portuguese one is compiled here, so no installed locale is needed.
  const std::string locales = dir_.File("locales");
  const std::string made = "localedef -i pt_PT -f UTF-8 '" + locales + "/pt_PT.UTF-8' 2>&1";
  std::filesystem::create_directory(locales);
  ASSERT_EQ(std::system(made.c_str()), 0) << made;
  ::setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "pt_PT.UTF-8"), nullptr);
  Workbook book;
  book.AddSheet("S").SetNumber(0, 0, 1234.5);
  book.SaveXlsx(dir_.File("virgula.xlsx"));
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  EXPECT_THAT(CellLines(ReadBack(dir_.File("virgula.xlsx"), true)),
              ElementsAreArray({"sheet S", "A1 number 1234.5 fmt=General bold=0 align=general"}));
}

TEST_F(ReadBackTest, LargeXlsKeepsEveryCellAcrossContinuedStringsAndExtraTableSectors) {
  // Enough cells for the allocation table to outgrow the header (over 7 MB),
  // and texts long and many enough to cross the string table's record size,
  // in one-byte and two-byte forms.
  Workbook book;
  Worksheet& sheet = book.AddSheet("Grande");
  const int32_t rows = kMaxXlsRows;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < 6; ++c) sheet.SetNumber(r, c, r * 10.0 + c);
    if (r % 1000 == 0)
      sheet.SetText(r, 6, std::string(5000 + r / 1000, r % 2000 ? 'x' : 'y') + "ç" +
                              (r % 3000 == 0 ? "€" : "") + std::to_string(r));
  }
  book.SaveXls(dir_.File("grande.xls"));
  const std::string script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "s = b.sheet_by_index(0)\n"
      "bad = [r for r in range(s.nrows) if [s.cell_value(r, c) for c in range(6)] != "
      "[r * 10.0 + c for c in range(6)]]\n"
      "texts = [s.cell_value(r, 6) for r in range(0, s.nrows, 1000)]\n"
      "print(s.nrows, len(bad), len(texts), sum(len(t) for t in texts), texts[3][-6:], texts[1][-5:])\n";
  const std::string command = std::string(READER_PYTHON) + " -c '" + script + "' " +
                              dir_.File("grande.xls") + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buf[4096] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ::pclose(pipe);
  std::string expectedLengths;
  size_t total = 0;
  for (int32_t r = 0; r < rows; r += 1000)
    total += 5000 + r / 1000 + 1 + (r % 3000 == 0 ? 1 : 0) + std::to_string(r).size();
  EXPECT_EQ(std::string(buf, n),
            std::to_string(rows) + " 0 66 " + std::to_string(total) + " ç€3000 ç1000\n");
}

}  // namespace
}  // namespace tarvonel::spreadsheet
