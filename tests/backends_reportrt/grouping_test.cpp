// Groups, totals and Portuguese collation: the sorting helpers on their own,
// and the grouped demo listing read back from its PDF against totals taken
// straight from the database.
#include "backends/reportrt/grouping.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "backends/reportrt/template_loader.h"
#include "core/convert.h"
#include "listing_fixture.h"

namespace tarvonel::reportrt {
namespace {

using namespace testing_support;

// Sorts by city and then by number. Nulls come first, and accents sort with their base letter, so
// Évora falls between Coimbra and Faro and Joana < João < José. Equal names put the lower-case
// évora first, and numbers go by value, so 9.5 precedes 10 although "10" < "9,5" as text.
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
  // Each row prints as "city/number", with "-" for a null city; the Portuguese regional writes 9.5
  // as "9,5".
  for (const auto& r : d.rows) got.push_back((r[0].IsNull() ? "-" : r[0].AsString()) + "/" + CStr(r[1], Regional::Portuguese()));
  EXPECT_EQ(got, (std::vector<std::string>{"-/1", "Coimbra/1", "évora/1", "Évora/1", "Faro/1", "Faro/9,5",
                                           "Faro/10", "Joana/1", "João/1", "José/1", "Viseu/1"}));
}

// The database's own figures, per customer.
std::map<std::string, std::pair<int, double>> FromDatabase(const std::string& db) {
  // Counts and sums the non-cancelled sales of 2024 per customer, straight from the database, to
  // check the listing's group totals against.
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
    // Matches a customer line: optional blanks, "C" and four digits, blanks, then the name prefix.
    const std::regex name("^\\s*C\\d{4}\\s+" + prefix);
    std::istringstream in(text);
    std::string line;
    // Returns the 0-based number of the first matching line, or npos when none matches, which the
    // ASSERT_NEs rule out.
    for (size_t n = 0; std::getline(in, line); ++n)
      if (std::regex_search(line, name)) return n;
    return std::string::npos;
  };
  ASSERT_NE(first("João "), std::string::npos);
  ASSERT_NE(first("José "), std::string::npos);
  EXPECT_LT(first("João "), first("José "));
  // "Joana" and "João" agree up to the fourth letter, where n (Joana) sorts before the base letter
  // o of õ (João).
  EXPECT_LT(first("Joana "), first("João "));
  Shell("cp " + Quote(dir / "vendas.pdf") + " /tmp/grp/vendas.pdf");
}

}  // namespace
}  // namespace tarvonel::reportrt
