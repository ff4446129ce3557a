// Groups, totals and Portuguese collation: the sorting helpers on their own,
// and the grouped demo listing read back from its PDF against totals taken
// straight from the database.
#include "engine/layout/grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>

#include "engine/template/template_loader.h"
#include "core/convert.h"
#include "listing_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

TEST(SortRows, PortugueseCollationNullsFirstNumbersByValueStable) {
  const Template t = ParseTemplate(
      "tarvonel-template 1\ntable C\norder C.Cidade C.N\n", "t.rpt");
  DataSet d;
  d.columns = {{"C", "Cidade"}, {"C", "N"}};
  for (const char* city : {"Viseu", "Faro", "Évora", "Coimbra", "José", "João", "Joana", "évora"})
    d.rows.push_back({std::string(city), 1});
  d.rows.push_back({Null{}, 1});
  d.rows.push_back({std::string("Faro"), 10});
  d.rows.push_back({std::string("Faro"), 9.5});
  SortRows(t, d);
  std::vector<std::string> got;
  for (const auto& r : d.rows) got.push_back((r[0].IsNull() ? "-" : r[0].AsString()) + "/" + CStr(r[1], Regional::Portuguese()));
  EXPECT_EQ(got, (std::vector<std::string>{"-/1", "Coimbra/1", "évora/1", "Évora/1", "Faro/1", "Faro/9,5",
                                           "Faro/10", "Joana/1", "João/1", "José/1", "Viseu/1"}));
}

// A page 2000 twips high: 100 margins, a 300 page header and a 200 page
// footer leave 1400 for the bands of 200.
const char* kGroupedPages = R"(tarvonel-template 1
table T
page {
  paper-size 256
  custom-size 3000 2000
  top-margin 100
  bottom-margin 100
  left-margin 100
  right-margin 100
}
area page-header {
  section {
    height 300
    text 0 0 2000 240 "Cabeçalho"
  }
}
group G {
  by T.G
  keep-together
  repeat-header
  header {
    section {
      height 240
      field 0 0 1000 240 T.G
    }
  }
  footer {
    section {
      height 240
      field 0 0 1000 240 sum T.V
      field 1000 0 1000 240 running sum T.V per report
    }
  }
}
area details {
  section {
    height 240
    field 0 0 1000 240 T.N
  }
}
area page-footer {
  section {
    height 240
    field 0 0 1000 240 sum T.V
    field 1000 0 1500 240 page-n-of-m
  }
}
area report-footer {
  section {
    height 240
    field 0 0 1000 240 count T.N each G
    field 1000 0 1000 240 minimum T.V
  }
}
)";

// The pages' texts, "|" after each, for groups A (1, 2, 3), B (`b`) and
// C (nine times 1).
std::vector<std::string> GroupedPages(const std::vector<int>& b) {
  DataSet d;
  d.columns = {{"T", "G"}, {"T", "N"}, {"T", "V"}};
  int n = 0;
  for (const auto& [group, values] : std::vector<std::pair<const char*, std::vector<int>>>{
           {"C", {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"B", b}, {"A", {1, 2, 3}}})
    for (int v : values) d.rows.push_back({std::string(group), Null{}, v});
  const Template t = ParseTemplate(kGroupedPages, "t.rpt");
  SortRows(t, d);
  for (auto& row : d.rows) row[1] = "N" + std::to_string(++n);
  FixedFontMetrics metrics;
  const Regional regional = Regional::Portuguese();
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  const Document doc = LayoutReport(t, d, {}, ctx);
  std::vector<std::string> pages;
  for (const Page& page : doc.pages) {
    std::string texts;
    for (const auto& item : page.items)
      if (const auto* text = std::get_if<TextItem>(&item)) texts += text->text + "|";
    pages.push_back(texts);
  }
  return pages;
}

TEST(GroupLayout, KeepsGroupsTogetherRepeatsHeadersAndTotalsPagesAndGroups) {
  EXPECT_EQ(GroupedPages({30}), (std::vector<std::string>{
                                    // Sorted by group. A fits on page 1 with its footer: its
                                    // total, the running total, the page's total.
                                    "Cabeçalho|A|N1|N2|N3|6|6|6|Página 1 de 5|",
                                    // B does not fit in what is left of page 1: it starts
                                    // page 2. C is longer than a page: it starts where it
                                    // stands.
                                    "Cabeçalho|B|N4|30|36|C|N5|31|Página 2 de 5|",
                                    // C goes on with its header repeated.
                                    "Cabeçalho|C|N6|N7|N8|N9|4|Página 3 de 5|",
                                    "Cabeçalho|C|N10|N11|N12|N13|4|Página 4 de 5|",
                                    // Its footer moved on alone: the header comes with it.
                                    // Then the report's number of groups and its minimum.
                                    "Cabeçalho|C|9|45|3|1|0|Página 5 de 5|"}));
  // With B one row longer, C's header would end page 2 alone: it moves to
  // page 3 with C's first row.
  EXPECT_EQ(GroupedPages({10, 20}), (std::vector<std::string>{
                                        "Cabeçalho|A|N1|N2|N3|6|6|6|Página 1 de 5|",
                                        "Cabeçalho|B|N4|N5|30|36|30|Página 2 de 5|",
                                        "Cabeçalho|C|N6|N7|N8|N9|4|Página 3 de 5|",
                                        "Cabeçalho|C|N10|N11|N12|N13|4|Página 4 de 5|",
                                        "Cabeçalho|C|N14|9|45|3|1|1|Página 5 de 5|"}));
}

// The database's own figures, per customer.
std::map<std::string, std::pair<int, double>> FromDatabase(const std::string& db) {
  std::map<std::string, std::pair<int, double>> out;
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h,
                     "SELECT Cliente, COUNT(*), SUM(Total) FROM Vendas WHERE Anulado = 0 AND Data BETWEEN "
                     "'2024-01-01' AND '2024-12-31' GROUP BY Cliente",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {sqlite3_column_int(st, 1),
                                                                      sqlite3_column_double(st, 2)};
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

TEST(GroupedListing, TotalsAndCountsEqualTheDatabaseOnSqlite) {
  TempFolder dir;
  const std::string db = MakeFullDemo(dir / "");
  RuntimeHarness rt(dir / "pdf");
  const std::string text = ListingPdf(rt, dir / "vendas.pdf", [&](CrReport& r) { LogOn(r, db); });
  const Listing l = Read(text);
  ExpectListingMatches(l, FromDatabase(db), text);
  // Customers by name in Portuguese order: "João ..." before "José ...",
  // which byte order puts the other way round.
  const auto first = [&](const std::string& prefix) {
    const std::regex name("^\\s*C\\d{4}\\s+" + prefix);
    std::istringstream in(text);
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n)
      if (std::regex_search(line, name)) return n;
    return std::string::npos;
  };
  ASSERT_NE(first("João "), std::string::npos);
  ASSERT_NE(first("José "), std::string::npos);
  EXPECT_LT(first("João "), first("José "));
  EXPECT_LT(first("Joana "), first("João "));
}


// Totals called in formulas give what the `field` totals of the same level
// give: per group, per page, per report, running; in group areas they take
// the group, in page areas the page.
constexpr const char* kFormulaTotals = R"(tarvonel-template 1
page {
  paper-size 9
  orientation portrait
}
table Vendas {
  provider "SQLOLEDB"
  data-source "demo.db"
  catalog "DEMO"
  user "sa"
}
group Cliente {
  by Vendas.Cliente
  footer {
    section {
      height 240
      text 0 0 500 240 "G"
      field 600 0 2000 240 sum Vendas.Total {
        decimals 2
      }
      text 2700 0 200 240 "|"
      formula 3000 0 2000 240 Sum(Vendas.Total) {
        decimals 2
      }
      text 5100 0 400 240 "C"
      field 5600 0 2000 240 count Vendas.Documento
      text 7700 0 200 240 "|"
      formula 8000 0 2000 240 Count(Vendas.Documento, "Cliente")
    }
    section {
      height 240
      suppress-if Count(Vendas.Documento) > 0
      text 0 0 900 240 "VAZIO"
    }
  }
}
area details {
  section {
    height 240
    field 0 0 2000 240 Vendas.Documento
  }
}
area page-footer {
  section {
    height 240
    text 0 0 500 240 "P"
    field 600 0 2000 240 sum Vendas.Total {
      decimals 2
    }
    text 2700 0 200 240 "|"
    formula 3000 0 2000 240 Sum(Vendas.Total) {
      decimals 2
    }
    text 5100 0 400 240 "A"
    field 5600 0 2000 240 running sum Vendas.Total per report {
      decimals 2
    }
    text 7700 0 200 240 "|"
    formula 8000 0 2000 240 RunningSum(Vendas.Total, "report") {
      decimals 2
    }
  }
}
area report-footer {
  section {
    height 240
    text 0 0 500 240 "R"
    field 600 0 2000 240 sum Vendas.Total {
      decimals 2
    }
    text 2700 0 200 240 "|"
    formula 3000 0 2000 240 Sum(Vendas.Total) {
      decimals 2
    }
    text 5100 0 400 240 "M"
    field 5600 0 2000 240 maximum Vendas.Total {
      decimals 2
    }
    text 7700 0 200 240 "|"
    formula 8000 0 2000 240 Maximum(Vendas.Total, "report") {
      decimals 2
    }
  }
}
)";

TEST(GroupedListing, FormulaTotalsEqualFieldTotalsInGroupPageAndReportAreas) {
  TempFolder dir;
  const std::string db = MakeFullDemo(dir / "");
  std::ofstream(dir / "totais.rpt") << kFormulaTotals;
  RuntimeHarness rt(dir / "pdf");
  auto report = rt.Open(dir / "totais.rpt");
  LogOn(*report, db);
  auto o = report->ExportOptions();
  o->FormatType(crexport::kFormatPdf);
  o->DestinationType(crexport::kDestinationDisk);
  o->DiskFileName(dir / "totais.pdf");
  report->Export(false);
  const std::string text = Shell("pdftotext -layout " + Quote(dir / "totais.pdf") + " -");
  // Every line: a letter, the field's value, the formula's, and for some a
  // second letter and pair.
  const std::regex line(R"(^\s*([GPR])\s+(.+?)\s+\|\s+(.+?)\s+([CAM])\s+(.+?)\s+\|\s+(.+?)\s*$)");
  std::map<std::string, int> seen;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    ++seen[m[1]];
    EXPECT_EQ(m[2], m[3]) << l;
    EXPECT_EQ(m[5], m[6]) << l;
  }
  EXPECT_GT(seen["G"], 3) << text;
  EXPECT_GT(seen["P"], 1) << text;  // more than one page, so the page and running totals differ
  EXPECT_EQ(seen["R"], 1) << text;
  EXPECT_EQ(text.find("VAZIO"), std::string::npos) << text;
}

// A group by a key computed from the row: the customers' code series, in
// descending order, each with the database's count and total.
TEST(GroupedListing, GroupsByAFormulaKeyWithTheDatabasesFigures) {
  TempFolder dir;
  const std::string db = MakeFullDemo(dir / "");
  std::ofstream(dir / "serie.rpt") << R"(tarvonel-template 1
table Vendas {
  provider "SQLOLEDB"
  data-source "demo.db"
  catalog "DEMO"
  user "sa"
}
group Serie {
  by-formula descending "S" & Left(Vendas.Cliente, 3)
  footer {
    section {
      height 240
      formula 0 0 1500 240 "Série " & Mid(Vendas.Cliente, 3, 1)
      field 1600 0 1000 240 count Vendas.Documento
      field 2700 0 2000 240 sum Vendas.Total {
        decimals 2
      }
    }
  }
}
area details {
  section {
    height 0
  }
}
)";
  RuntimeHarness rt(dir / "pdf");
  auto report = rt.Open(dir / "serie.rpt");
  LogOn(*report, db);
  auto o = report->ExportOptions();
  o->FormatType(crexport::kFormatPdf);
  o->DestinationType(crexport::kDestinationDisk);
  o->DiskFileName(dir / "serie.pdf");
  report->Export(false);
  const std::string text = Shell("pdftotext -layout " + Quote(dir / "serie.pdf") + " -");
  std::vector<std::string> got;
  const std::regex line(R"(^\s*Série (\d)\s+(\d+)\s+(.+?)\s*$)");
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (std::smatch m; std::regex_match(l, m, line))
      got.push_back(m[1].str() + " " + m[2].str() + " " + std::to_string(std::lround(Amount(m[3].str()) * 100)));
  std::vector<std::string> expected;
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h,
                     "SELECT substr(Cliente, 3, 1), COUNT(Documento), SUM(Total) FROM Vendas GROUP BY 1 ORDER BY 1 DESC",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    expected.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                       std::to_string(sqlite3_column_int(st, 1)) + " " +
                       std::to_string(std::lround(sqlite3_column_double(st, 2) * 100)));
  sqlite3_finalize(st);
  sqlite3_close(h);
  ASSERT_GT(expected.size(), 1u);
  EXPECT_EQ(got, expected) << text;
}

}  // namespace
}  // namespace tarvonel::engine
