// CSV tables: the reader's handling of quoting, separators and encodings,
// its errors with line numbers, the file rules, the template's statements,
// and a report printed from a file.
#include "engine/data/csv_source.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/error.h"
#include "core/text.h"
#include "engine/data/query.h"
#include "engine/template/template_loader.h"
#include "engine/template/template_writer.h"
#include "../support/temp_folder.h"

namespace tarvonel::engine {
namespace {

using tarvonel::testing::TempFolder;
using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;

// One parameter of CsvReads: the bytes given to ParseCsv, the source definition (left empty so the
// reader finds separator and encoding itself), and the header, rows, separator and encoding the
// result must report; the name only labels failures.
struct ReadCase {
  const char* name;
  std::string bytes;
  CsvSourceDef def;
  std::vector<std::string> header;
  Rows rows;
  char separator;
  const char* encoding;
};

class CsvReads : public ::testing::TestWithParam<ReadCase> {};

// Every case is parsed under the file name "f.csv", and the separator and encoding are checked as
// reported, whether the definition stated them or the reader found them.
TEST_P(CsvReads, FieldsSeparatorAndEncoding) {
  const ReadCase& c = GetParam();
  const CsvData d = ParseCsv(c.bytes, c.def, "f.csv");
  EXPECT_EQ(d.header, c.header) << c.name;
  EXPECT_EQ(d.rows, c.rows) << c.name;
  EXPECT_EQ(d.separator, c.separator) << c.name;
  EXPECT_EQ(d.encoding, c.encoding) << c.name;
}

// A separator of 0 states no separator, so Stated(0, "cp1252") fixes only the encoding and still
// leaves the separator to be found.
CsvSourceDef Stated(char sep, const char* encoding = "") {
  CsvSourceDef d;
  d.separator = sep;
  d.encoding = encoding;
  return d;
}

// Worked readings: "\"di\"\"z\"" gives di"z, since a doubled quote inside quotes is one quote; the
// quoted "l1\r\nl2" keeps its CRLF; ",," is a row of three empty fields, not a blank line; and
// stated cp1252 over C3 A9 maps each byte on its own, giving "Ã©". The generator names tests
// "case0", "case1" and so on, because gtest takes only letters, digits and underscores in names.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvReads,
    ::testing::Values(
        ReadCase{"quoted separators, quotes and line breaks",
                 "a,b,c\r\n\"x,y\",\"di\"\"z\",\"l1\r\nl2\"\r\n,,\r\n", {}, {"a", "b", "c"},
                 {{"x,y", "di\"z", "l1\r\nl2"}, {"", "", ""}}, ',', "utf-8"},
        ReadCase{"semicolons found in the header; commas stay in fields",
                 "Nome;Valor\nJoão;1,50\n", {}, {"Nome", "Valor"}, {{"João", "1,50"}}, ';', "utf-8"},
        ReadCase{"tab found; no line break at the end; blank lines skipped",
                 "a\tb\n\n1\t2\n\n3\t4", {}, {"a", "b"}, {{"1", "2"}, {"3", "4"}}, '\t', "utf-8"},
        ReadCase{"a separator in a quoted header name does not count",
                 "\"a;b\",c\n1,2\n", {}, {"a;b", "c"}, {{"1", "2"}}, ',', "utf-8"},
        ReadCase{"the stated separator wins", "a;b,c\n1;2,3\n", Stated(','), {"a;b", "c"}, {{"1;2", "3"}}, ',',
                 "utf-8"},
        ReadCase{"Windows-1252 found from bytes that are not UTF-8",
                 "Nome;Cidade\n\xC1lvaro;\xC9vora\nA\xE7o;\x80\n", {}, {"Nome", "Cidade"},
                 {{"Álvaro", "Évora"}, {"Aço", "€"}}, ';', "cp1252"},
        ReadCase{"UTF-8 with its mark", "\xEF\xBB\xBFNome\nS\xC3\xA9\n", {}, {"Nome"}, {{"Sé"}}, ',', "utf-8"},
        ReadCase{"stated Windows-1252 over bytes that are also UTF-8", "N\n\xC3\xA9\n", Stated(0, "cp1252"), {"N"},
                 {{"Ã©"}}, ',', "cp1252"},
        ReadCase{"one column, no separator", "Codigo\nC1\n", {}, {"Codigo"}, {{"C1"}}, ',', "utf-8"}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return "case" + std::to_string(i.index); });

// The expected message is appended directly to "Ficheiro CSV f.csv", so it carries its own lead
// (", linha N: " or ": "); the empty file has no line to name.
struct BadCase {
  std::string bytes;
  CsvSourceDef def;
  std::string message;
};

class CsvRefuses : public ::testing::TestWithParam<BadCase> {};

// FAIL() marks a fatal failure and returns; it throws no Error, so the catch never hides a file
// that parsed. Exceptions of other types escape and gtest reports them.
TEST_P(CsvRefuses, NamingFileAndLine) {
  const BadCase& c = GetParam();
  try {
    ParseCsv(c.bytes, c.def, "f.csv");
    FAIL() << "read: " << c.message;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kDatabase);
    EXPECT_EQ(e.Description(), "Ficheiro CSV f.csv" + c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvRefuses,
    ::testing::Values(
        BadCase{"a;b\n1;2\n1;2;3\n", {}, ", linha 3: 3 campos, mas o cabeçalho tem 2 (separador \";\")"},
        BadCase{"a,b\n\"x\ny\",1\n7\n", {}, ", linha 4: 1 campo, mas o cabeçalho tem 2 (separador \",\")"},
        BadCase{"a,b\n1,2\n3,\"open\n\n", {}, ", linha 3: as aspas abertas nesta linha não se fecham"},
        BadCase{"a,b\n\"x\"y,2\n", {}, ", linha 2: campo 1: depois das aspas que o fecham vem \"y\", e não o separador"},
        BadCase{"a\nok\n\xE9vora\n", Stated(0, "utf-8"),
                ", linha 3: tem bytes que não são UTF-8 (o modelo diz encoding \"utf-8\")"},
        BadCase{"a\nx\0y\n"s, {}, ", linha 2: tem um byte nulo: não é um ficheiro de texto"},
        BadCase{"\xFF\xFE" "a\0\n\0"s, {}, ", linha 1: está em UTF-16; guarde-o como UTF-8 ou Windows-1252 (CSV)"},
        BadCase{"a,,c\n1,2,3\n", {}, ", linha 1: a coluna 2 do cabeçalho não tem nome"},
        BadCase{"Nome,nome\n1,2\n", {}, ", linha 1: a coluna \"nome\" aparece duas vezes no cabeçalho"},
        BadCase{"\n\n", {}, ": está vazio: falta a linha de cabeçalho com os nomes das colunas"}));

// Relative names resolve against the template's folder, and an absolute name is kept as given. A
// ".." inside a name such as "a..b.csv" is allowed. Refused are a parent-folder step at the start
// or after a folder, a bare "..", a name with no allowed extension (including an absolute one),
// ".csv" alone and the empty name; each must throw kDatabase.
TEST(CsvPath, BesideTheTemplateAndNeverClimbingOut) {
  EXPECT_EQ(CsvPath("/srv/mapas/E.rpt", "m.csv"), "/srv/mapas/m.csv");
  EXPECT_EQ(CsvPath("/srv/mapas/E.rpt", "dados/M.TXT"), "/srv/mapas/dados/M.TXT");
  EXPECT_EQ(CsvPath("/srv/mapas/E.rpt", "/home/ana/m.tsv"), "/home/ana/m.tsv");
  EXPECT_EQ(CsvPath("/srv/mapas/E.rpt", "a..b.csv"), "/srv/mapas/a..b.csv");
  for (const std::string refused : {"../m.csv", "dados/../../m.csv", "..", "/etc/passwd", "m.csv.gz", ".csv", ""}) {
    try {
      CsvPath("/srv/mapas/E.rpt", refused);
      ADD_FAILURE() << "allowed " << refused;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kDatabase) << refused;
    }
  }
}

// The not-found error carries the full path it looked for, not the name as written.
TEST(CsvFile, MissingIsNotFoundAndOnlyRegularFilesAreRead) {
  TempFolder dir;
  try {
    ReadCsvFile(dir / "nao.csv", {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kFileNotFound);
    EXPECT_EQ(e.Description(), "Ficheiro CSV não encontrado: " + (dir / "nao.csv"));
  }
  // A FIFO would hang a reader that waits for a writer.
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  // The refusal has to come from checking the file's kind before opening it. Only the description
  // is checked here: the path followed by the reason.
  try {
    ReadCsvFile(dir / "fifo.csv", {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Description(), "Ficheiro CSV não permitido: " + (dir / "fifo.csv") + " (não é um ficheiro normal)");
  }
}

// A report over a CSV table: typed columns convert, the query's selection
// and order run on the file's rows, and the errors of the data name line and
// column.
struct Report {
  // The folder holds m.csv and is also the template's own folder, because the template is parsed
  // as dir/E.rpt.
  TempFolder dir;
  Template t;
  // The table's csv statement reads parameter F. `table` adds lines inside the table block, and
  // `extra` adds statements after the parameter. The details area prints M.Nome, so each CSV needs
  // a Nome column; the third DataErrors case depends on that.
  explicit Report(const std::string& csv, const std::string& table, const std::string& extra = "") {
    std::ofstream(dir / "m.csv", std::ios::binary) << csv;
    const std::string text = "tarvonel-template 1\ntable M {\n  csv ?F\n" + table +
                             "}\nparameter F {\n  type string\n}\n" + extra +
                             "area details {\n  section {\n    height 10\n    field 0 0 10 10 M.Nome\n  }\n}\n";
    t = ParseTemplate(text, dir / "E.rpt");
  }
  // The file name becomes F's only value, and the same values open the session and build the
  // query.
  DataSet Run(const std::string& file = "m.csv") {
    const ParameterValues v{{ParameterKey("F"), {Variant(file)}}};
    return OpenCsvSession(t, v)->Run(BuildQuery(t, v));
  }
};

// Worked rows: "1.234,50" reads as 1234.5 (dot for thousands, comma for decimals) and "31-12-2024"
// as dd-mm-aaaa. "7" converts to a Long and "2024-01-02" to aaaa-mm-dd. Row c has empty Total and
// Data and is not among the two rows returned. Order by Nome puts a before b.
TEST(CsvReport, TypedColumnsSelectionAndOrderRunOnTheFile) {
  Report r("Nome;Total;Data\nb;1.234,50;31-12-2024\na;7;2024-01-02\nc;;\n",
           "  column Total number\n  column Data date\n", "select M.Total > 5\norder M.Nome\n");
  // Totals and dates are among the query's columns through the order.
  r.t.orderBy = {{"M", "Nome"}, {"M", "Total"}, {"M", "Data"}};
  const DataSet d = r.Run();
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_EQ(d.rows[0][0].AsString(), "a");
  EXPECT_EQ(d.rows[0][1].Type(), VarType::Long);
  EXPECT_EQ(d.rows[0][1].AsLong(), 7);
  ASSERT_EQ(d.rows[0][2].Type(), VarType::Date);
  EXPECT_EQ(d.rows[0][2].AsDate().serial, MakeDate(2024, 1, 2).serial);
  EXPECT_EQ(d.rows[1][1].AsDouble(), 1234.5);
  ASSERT_EQ(d.rows[1][2].Type(), VarType::Date);
  EXPECT_EQ(d.rows[1][2].AsDate().serial, MakeDate(2024, 12, 31).serial);
}

TEST(CsvReport, DataErrorsNameLineAndColumn) {
  const struct {
    std::string csv, table, message;
  } cases[] = {
      {"Nome;Total\na;1\nb;dois\n", "  column Total number\n",
       "Ficheiro CSV m.csv, linha 3: a coluna \"Total\" é um número e tem \"dois\""},
      {"Nome;Data\na;32-01-2024\n", "  column Data date\n",
       "Ficheiro CSV m.csv, linha 2: a coluna \"Data\" é uma data (dd-mm-aaaa ou aaaa-mm-dd) e tem \"32-01-2024\""},
      {"Codigo;Morada\nC1;x\n", "",
       "Ficheiro CSV m.csv, linha 1: falta a coluna \"Nome\" da tabela M (o cabeçalho tem: Codigo, Morada)"},
      {"Nome\na\n", "  column Preco number\n",
       "Ficheiro CSV m.csv, linha 1: o modelo dá o tipo da coluna \"Preco\", que o cabeçalho não tem (tem: Nome)"},
  };
  // Each case builds its own Report, so each gets its own folder and m.csv.
  for (const auto& c : cases) {
    Report r(c.csv, c.table);
    try {
      r.Run();
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kDatabase);
      EXPECT_EQ(e.Description(), c.message);
    }
  }
}

TEST(CsvTemplate, BrokenStatementsNameLineAndColumn) {
  const struct {
    std::string table, where, message;
  } cases[] = {
      {"table M {\n  csv \"m.csv\"\n  provider \"P\"\n}\n", "linha 4, coluna 3",
       "esperado: uma tabela de um ficheiro CSV sem \"provider\""},
      {"table M {\n  provider \"P\"\n  separator \";\"\n}\n", "linha 4, coluna 3",
       "esperado: \"separator\" numa tabela com \"csv\""},
      {"table M {\n  csv \"m.csv\"\n  separator \"|\"\n}\n", "linha 4, coluna 13",
       "esperado: o separador \",\", \";\" ou \"tab\", encontrado \"|\""},
      {"table M {\n  csv \"m.csv\"\n  encoding \"latin1\"\n}\n", "linha 4, coluna 12",
       "esperado: a codificação \"utf-8\" ou \"cp1252\", encontrado \"latin1\""},
      {"table M {\n  csv \"m.csv\"\n  column Total money\n}\n", "linha 4, coluna 16",
       "esperado: o tipo da coluna: \"text\", \"number\" ou \"date\", encontrado \"money\""},
      {"table M {\n  csv \"m.csv\"\n  column Total number\n  column total date\n}\n", "linha 5, coluna 10",
       "esperado: uma coluna ainda sem tipo, \"total\" já tem"},
      {"table M {\n  csv ?Nenhum\n}\n", "linha 3, coluna 7", "esperado: um parâmetro declarado, encontrado \"?Nenhum\""},
      {"table M {\n  csv \"m.csv\"\n}\ntable D {\n  provider \"P\"\n}\n", "linha 5, coluna 7",
       "esperado: uma tabela de um ficheiro CSV, como a primeira: as tabelas de um modelo vêm todas de ficheiros CSV "
       "ou todas da base de dados"},
  };
  // The file name is used only in the message; each of these errors is raised while parsing the
  // template text.
  for (const auto& c : cases) {
    try {
      ParseTemplate("tarvonel-template 1\n" + c.table, "caso.rpt");
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.Description(), "Modelo inválido caso.rpt, " + c.where + ": " + c.message);
    }
  }
}

// The written text must match byte for byte, keeping the blank line, both comment forms and the
// statement order. The separator is held as '\t' yet written back as "tab".
TEST(CsvTemplate, WrittenBackAsRead) {
  const std::string text =
      "tarvonel-template 1\n\n"
      "table M { # de uma folha de cálculo\n"
      "  csv \"dados/m.csv\"\n"
      "  separator \"tab\"\n"
      "  encoding \"cp1252\"\n"
      "  # o total\n"
      "  column Total number\n"
      "  column Data date # dia\n"
      "  column Codigo text\n"
      "}\n";
  const Template t = ParseTemplate(text, "caso.rpt");
  ASSERT_TRUE(t.tables.front().csv);
  EXPECT_EQ(t.tables.front().csv->separator, '\t');
  EXPECT_EQ(WriteTemplate(t), text);
  const Template p = ParseTemplate("tarvonel-template 1\n\ntable M {\n  csv ?F\n}\n\nparameter F {\n  type string\n}\n",
                                   "caso.rpt");
  // The parameter is stored without its '?', and the writer adds the '?' back.
  EXPECT_EQ(p.tables.front().csv->parameter, "F");
  EXPECT_EQ(WriteTemplate(p), "tarvonel-template 1\n\ntable M {\n  csv ?F\n}\n\nparameter F {\n  type string\n}\n");
}

}  // namespace
}  // namespace tarvonel::engine
