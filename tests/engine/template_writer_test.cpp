/*
 * Checks that writing a template and parsing the text back gives the same model, and that writing
 * it again gives the same text. RoundTrip performs that three-step check and returns the written
 * text for further assertions. It is applied to each loadable .rpt under the examples and tests
 * trees, and to an inline file compared whole against the canonical layout. It also runs over a
 * table of tricky cases, each naming a line the output must contain. Finally, the invoice demo
 * must come back byte for byte.
 */
#include "engine/template/template_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
#include "engine/template/template_loader.h"

using namespace tarvonel;
using namespace tarvonel::engine;
namespace fs = std::filesystem;

namespace {

// Written, read back and written again: the same model and the same text.
std::string RoundTrip(const Template& loaded, const std::string& fileName) {
  // First writing; everything after compares against this text.
  const std::string written = WriteTemplate(loaded);
  Template again;
  try {
    again = ParseTemplate(written, fileName);
  } catch (const Error& e) {
    // ADD_FAILURE records the failure without leaving the function. The written text is returned,
    // so the caller's own checks still run and show it.
    ADD_FAILURE() << fileName << ": the written text does not load: " << e.Description() << "\n" << written;
    return written;
  }
  std::string where;
  // SameTemplate fills `where` with the place of the first difference, which goes into the failure
  // message.
  EXPECT_TRUE(SameTemplate(loaded, again, &where)) << fileName << ": differs at " << where << "\n" << written;
  // Writing the re-read model must reproduce the first text exactly, so the written form is
  // stable.
  EXPECT_EQ(WriteTemplate(again), written) << fileName;
  return written;
}

// Parses the given text under fileName, "caso.rpt" unless given, then round-trips it.
std::string RoundTripText(const std::string& text, const std::string& fileName = "caso.rpt") {
  return RoundTrip(ParseTemplate(text, fileName), fileName);
}

}  // namespace

// Round-trips each template that loads under both trees, then checks that the known demos were
// among them.
TEST(TemplateWriter, EveryTemplateOfTheTreeReadsBackTheSame) {
  std::vector<std::string> loaded;
  for (const char* folder : {"examples", "tests"})
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TEMPLATE_WRITER_TREE) / folder)) {
      // Only regular files ending in ".rpt" are templates here.
      if (!entry.is_regular_file() || entry.path().extension() != ".rpt") continue;
      Template t;
      try {
        t = LoadTemplate(entry.path().string());
      } catch (const Error&) {
        continue;  // the broken ones, kept to show their messages
      }
      RoundTrip(t, entry.path().string());
      // Only the bare file name is recorded, so the demo check below matches whatever subfolder
      // held the file.
      loaded.push_back(entry.path().filename().string());
    }
  // The demo templates at least: a walk that found nothing would prove nothing.
  for (const char* demo : {"Crpt_Etiq.rpt", "Crpt_EtiqA4.rpt", "Vendas.rpt", "Faturas.rpt"})
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), demo), loaded.end()) << demo;
}

// The input has irregular spacing and statements out of order. The output uses single spaces and
// exactly one space before "#". It puts a blank line between top-level blocks, and orders title,
// then page, then table, then areas. Each comment moves with its statement: "# a página" stays
// above page, and "# antes do fim da tabela" stays inside the table block.
TEST(TemplateWriter, WritesTheCanonicalLayoutWithTheComments) {
  const std::string text =
      "# cabeçalho\n"
      "tarvonel-template 1   # versão\n"
      "table   Clientes {\n"
      "  user \"sa\"\n"
      "  # antes do fim da tabela\n"
      "}\n"
      "# a página\n"
      "page {\n"
      "  orientation portrait   # a omissão, mas comentada\n"
      "  top-margin 100\n"
      "}\n"
      "title \"Etiqueta\"\n"
      "area details {\n"
      "  section Linha {\n"
      "    height 300\n"
      "    field 0 0 100 200 Clientes.Nome {   # o nome\n"
      "      # negrito\n"
      "      font \"DejaVu Sans\" 10.5 bold\n"
      "    }   # fim do campo\n"
      "    box 0 0 10 10\n"
      "  }\n"
      "}\n"
      "# fim do ficheiro\n";
  // The whole text is compared. The commented "orientation portrait" survives although the comment
  // calls it the default, and "10.5" keeps its decimal.
  EXPECT_EQ(RoundTripText(text),
            "# cabeçalho\n"
            "tarvonel-template 1 # versão\n"
            "\n"
            "title \"Etiqueta\"\n"
            "\n"
            "# a página\n"
            "page {\n"
            "  orientation portrait # a omissão, mas comentada\n"
            "  top-margin 100\n"
            "}\n"
            "\n"
            "table Clientes {\n"
            "  user \"sa\"\n"
            "  # antes do fim da tabela\n"
            "}\n"
            "\n"
            "area details {\n"
            "  section Linha {\n"
            "    height 300\n"
            "    field 0 0 100 200 Clientes.Nome { # o nome\n"
            "      # negrito\n"
            "      font \"DejaVu Sans\" 10.5 bold\n"
            "    } # fim do campo\n"
            "    box 0 0 10 10\n"
            "  }\n"
            "}\n"
            "# fim do ficheiro\n");
}

// What is easy to get wrong: each case loads, writes, reads back to the same
// model and writes the same text again; `shows` is a line the text must hold.
struct WriterCase {
  // Label for failures; with non-alphanumerics replaced, it is also the test's name.
  const char* name;
  std::string body;  // after the first line and a table T
  // Searched with "\n" appended, so it must end a line of the output; its start is not anchored.
  std::string shows;
};

// Fixture for the parameterised writer cases.
class WriterCases : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterCases, ReadBackTheSame) {
  const WriterCase& c = GetParam();
  // Every body follows a header line and a table T with a provider, so cases can refer to T's
  // columns.
  const std::string text = "tarvonel-template 1\ntable T {\n  provider \"P\"\n}\n" + c.body;
  // The file name passed lies in the REPORTRT_DEMO directory rather than the default "caso.rpt".
  const std::string written = RoundTripText(text, std::string(REPORTRT_DEMO) + "/caso.rpt");
  EXPECT_NE(written.find(c.shows + "\n"), std::string::npos) << c.name << "\n" << written;
}

namespace {

// Wraps object lines in a details area with one section of height 500. Callers pass lines already
// indented four spaces and ending in a newline, or "" for an empty section.
std::string Section(const std::string& objects) {
  return "area details {\n  section {\n    height 500\n" + objects + "  }\n}\n";
}

// "1" followed by these 300 zeros is 1e300, inside double range. The "huge" case expects it
// written back without its ".0".
const std::string kZeros300(300, '0');

}  // namespace

// Each case pins one output rule. Numbers take the shortest form that reads back: 0.1,
// 0.30000000000000004, and -0. The input 0.(323 zeros)494065645841246544 comes out as 0.(323
// zeros)5. Colours are upper-cased. "apli 01285" becomes "Apli 1285". A repeated order statement
// merges into one, gathering both statements' comments above it. A string default 7 gains quotes.
// The page footer is written before the last-page footer. A millimetre sheet comes back in twips
// with its comment kept.
INSTANTIATE_TEST_SUITE_P(
    Template, WriterCases,
    ::testing::Values(
        WriterCase{"escapes", "title \"a\\\"b\\\\c\\nd\\te # não é comentário\"\n",
                   "title \"a\\\"b\\\\c\\nd\\te # não é comentário\""},
        WriterCase{"tenth", "select T.x = 0.1\n", "select T.x = 0.1"},
        WriterCase{"huge", "select T.x = 1" + kZeros300 + ".0\n", "select T.x = 1" + kZeros300},
        WriterCase{"negative zero", "select T.x <> -0\n", "select T.x <> -0"},
        WriterCase{"smallest", "select T.x < 0." + std::string(323, '0') + "494065645841246544\n",
                   "select T.x < 0." + std::string(323, '0') + "5"},
        WriterCase{"seventeen digits", "select T.x >= 0.30000000000000004\n", "select T.x >= 0.30000000000000004"},
        WriterCase{"text and column and boolean",
                   "select T.x = \"C\\\"1\"\nselect T.y = T.z\nselect T.b = false\n", "select T.b = false"},
        WriterCase{"comment before a nested statement",
                   Section("    text 0 0 10 10 \"x\" {\n      # antes da cor\n      color \"#00ff80\"\n    }\n"),
                   "      # antes da cor\n      color \"#00FF80\""},
        WriterCase{"comment at the end of a block",
                   "group G {\n  by T.x\n  header {\n    section {\n      height 10\n      # último\n    }\n  }\n}\n",
                   "      height 10\n      # último\n    }"},
        WriterCase{"comments of a statement given twice",
                   "order T.x # um\n# dois\norder T.y # três\n", "# dois\n# três\norder T.x T.y # um"},
        WriterCase{"every field source",
                   "parameter P {\n}\ngroup G {\n  by T.g\n}\n" +
                       Section("    field 0 0 1 1 T.x\n    field 0 0 1 1 ?P\n    field 0 0 1 1 print-date\n"
                               "    field 0 0 1 1 page-number\n    field 0 0 1 1 page-count\n"
                               "    field 0 0 1 1 page-n-of-m\n    field 0 0 1 1 running sum T.x per G\n"
                               "    field 0 0 1 1 count T.x per report each G\n"),
                   "    field 0 0 1 1 count T.x per report each G"},
        WriterCase{"every object kind and option",
                   Section("    text -5 0 100 20 \"t\" {\n      name \"\"\n      font \"A\" 7.25 italic\n"
                           "      align right\n      grow\n      shrink\n      decimals 0\n      width 0\n"
                           "      human-readable no # dito\n      suppress-if T.x = 1   # só às vezes\n"
                           "      when T.x > 2 {\n        font \"B\" 8\n        bold\n        italic\n"
                           "        color \"#010203\"\n      }\n      when T.x > 3 {\n      }\n    }\n"
                           "    formula 0 0 1 1 \"a # b\" & T.x   # resto\n"
                           "    line 0 0 -100 -5 {\n      width 5\n    }\n"
                           "    box 0 0 0 0\n"
                           "    barcode 0 0 3000 800 ean13 T.x {\n      human-readable\n      shrink 7.5\n    }\n"
                           "    barcode 0 0 3000 800 qr print-date\n"
                           "    image 0 0 100 100 \"logotipo.png\" {\n      align center\n    }\n"
                           "    image 0 0 100 100 T.foto {\n      align left\n    }\n"
                           "    subreport 0 0 10 10 Sub {\n      # o sub-relatório\n      pass T.x ?Doc\n"
                           "      page {\n        top-margin 1\n      }\n      table L\n"
                           "      parameter Doc {\n        type number\n      }\n      select L.d = ?Doc\n"
                           "      area details {\n        section {\n          height 1\n        }\n      }\n"
                           "      # fim do sub-relatório\n    }\n"),
                   "      human-readable no # dito"},
        WriterCase{"stock sheet changed",
                   "parameter P {\n  type number\n}\nlabels {\n  sheet A4-3X8\n  first-position 3\n"
                   "  first-position ?P\n  copies 2\n  order down\n  outline\n  margins 0 -0\n}\n" +
                       Section(""),
                   "  first-position ?P"},
        WriterCase{"vendor's sheet, round, collated",
                   "labels {\n  sheet \"apli 01285\"\n  copies 3\n  collate\n  shape round\n}\n" + Section(""),
                   "  sheet \"Apli 1285\""},
        WriterCase{"vendor's corners changed",
                   "labels {\n  sheet \"Avery L7160\"\n  unit mm\n  corner-radius 0\n}\n" + Section(""),
                   "  corner-radius 0"},
        WriterCase{"sheet described in millimetres",
                   "labels {\n  unit mm   # milímetros\n  paper-size 256\n  custom-size 60 100.5\n"
                   "  orientation landscape\n  grid 2 1\n  label-size 40.1 50\n  gap 3 0\n  margins 1.5 2\n}\n" +
                       Section(""),
                   "  unit twips # milímetros"},
        WriterCase{"groups with options",
                   "group Cliente {\n  by T.a T.b descending\n  by-formula descending Upper(T.c)\n  by T.d\n"
                   "  keep-together\n  repeat-header\n  header {\n    section H {\n      height 1\n    }\n  }\n"
                   "  footer {\n    section {\n      height 2\n      field 0 0 1 1 sum T.x\n    }\n  }\n}\n",
                   "  by-formula descending Upper(T.c)"},
        WriterCase{"parameters with defaults and lists",
                   "parameter N {\n  type currency\n  multiple yes\n  default 0.1\n  default -0\n  default 12\n}\n"
                   "parameter B {\n  type boolean\n  default true\n}\n"
                   "parameter D {\n  type date\n  default \"0100-02-03\"\n}\n"
                   "parameter S {\n  prompt \"01Nome\"\n  # primeiro\n  default 7\n  # segundo\n  default \"x\\ty\"\n}\n"
                   "parameter I {\n  type 3\n  multiple no\n}\n",
                   "  default \"7\""},
        WriterCase{"group page options",
                   "group Fatura {\n  by T.a\n  new-page\n  reset-page-number\n  min-space 1440 # 1 polegada\n"
                   "  footer-position bottom\n}\ngroup Linha {\n  by T.b\n  # comentada, na posição de sempre\n"
                   "  footer-position after-rows\n  min-space 0\n}\n",
                   "  min-space 1440 # 1 polegada\n  footer-position bottom"},
        WriterCase{"no-data and last-page areas, refusal",
                   "# sem linhas, nada\nwhen-no-data refuse\n" + Section("") +
                       "area last-page-footer {\n  section {\n    height 3\n  }\n}\n"
                       "area page-footer {\n  section {\n    height 2\n  }\n}\n",
                   "area page-footer {\n  section {\n    height 2\n  }\n}\n\narea last-page-footer {"},
        WriterCase{"no-data area, printing by default", "when-no-data print # como sempre\narea no-data {\n  section {\n    height 1\n  }\n}\n",
                   "when-no-data print # como sempre"},
        WriterCase{"values a subreport returns",
                   Section("    subreport 0 0 10 10 IVA {\n      pass T.a ?D\n      table L\n"
                           "      # o total\n      return Total Sum(L.v) # antes dos totais\n      return N Count()\n"
                           "      parameter D {\n        type string\n      }\n    }\n"
                           "    formula 0 0 10 10 IVA.Total + IVA.n\n"),
                   "      pass T.a ?D\n      # o total\n      return Total Sum(L.v) # antes dos totais\n      return N Count()"},
        WriterCase{"a block at its defaults with a comment", "# o de sempre\nprinter {\n  driver \"DISPLAY\"\n}\n",
                   "# o de sempre\nprinter {\n}"},
        WriterCase{"page, printer and export", "page {\n  paper-size 256\n  custom-size 5669 2835\n  paper-source 0\n}\n"
                   "printer {\n  driver \"DISPLAY\"\n  device \"PDF\"\n}\nexport {\n  format 36\n  file \"a.xls\"\n}\n",
                   "  device \"PDF\""}),
    [](const ::testing::TestParamInfo<WriterCase>& info) {
      // Builds a valid gtest name by turning each non-alphanumeric character into '_'. For
      // example, "vendor's sheet, round, collated" becomes "vendor_s_sheet__round__collated".
      std::string name;
      // The cast to unsigned char keeps isalnum defined for bytes of UTF-8 text, which would be
      // negative as plain char.
      for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The invoice batch is kept in the canonical layout: written back, byte for
// byte the file, with every statement of business documents in it.
TEST(TemplateWriter, TheInvoiceBatchIsWrittenBackByteForByte) {
  // Reads the demo invoice file as raw bytes and requires the writer to reproduce it exactly.
  const std::string path = std::string(REPORTRT_DEMO) + "/Faturas.rpt";
  // Binary mode keeps line endings untranslated, so the comparison below is byte for byte.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The loaded model goes through the full round trip before its text is compared with the file.
  const std::string written = RoundTrip(LoadTemplate(path), path);
  // Equality here means the demo file is already in the canonical layout the writer produces.
  EXPECT_EQ(written, file);
  // These statements must appear in the file itself, so the byte-for-byte match above covers them;
  // if the file lost one, equality alone would not notice.
  for (const char* statement : {"reset-page-number", "footer-position bottom", "return Total", "IVA.Total",
                                "area last-page-footer", "area no-data", "RunningSum("})
    EXPECT_NE(file.find(statement), std::string::npos) << statement;
}
