// The grouped demo listing Vendas.rpt read back from its PDF: per customer
// its documents and total, and the report's totals, to hold against figures
// taken straight from a database.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <map>
#include <regex>
#include <sstream>

#include "report_fixture.h"

namespace tarvonel::engine::testing_support {

using Figures = std::map<std::string, std::pair<int, double>>;  // customer: documents, total

// The demo company's database, as the demo setup builds it.
inline std::string MakeFullDemo(const std::string& folder) {
  // The database file is created inside the given folder by running the demo's Python script on
  // its schema, and its path is returned for the caller to use.
  const std::string db = folder + "/demo.db";
  Shell("/usr/bin/python3 " + Quote(Demo() + "/make_demo_db.py") + " " + Quote(Demo() + "/schema.sql") + " " +
        Quote(db));
  return db;
}

// Logs every table of the report and of its subreports on.
inline void LogOn(CrReport& report, const std::string& server, const std::string& database = "DEMO",
                  const std::string& user = "sa", const std::string& password = "") {
  // The collections are indexed from 1, so each loop runs from 1 to Count() inclusive.
  auto tables = report.Database()->Tables();
  for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(server, database, user, password);
  auto areas = report.Areas();
  for (int a = 1; a <= areas->Count(); ++a) {
    auto sections = areas->Item(a)->Sections();
    for (int s = 1; s <= sections->Count(); ++s) {
      auto objects = sections->Item(s)->ReportObjects();
      // Each subreport is logged on through the same function, so its tables and any subreports
      // nested inside it get the same credentials.
      for (int o = 1; o <= objects->Count(); ++o)
        if (objects->Item(o)->Kind() == crkind::kSubreport)
          LogOn(*objects->Item(o)->OpenSubreport(), server, database, user, password);
    }
  }
}

// Takes an amount with dots between thousands and a comma before the decimals: "1.234,56" becomes
// "1234,56", then "1234.56", then 1234.56; std::stod throws if what is left is not a number.
inline double Amount(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
  std::replace(s.begin(), s.end(), ',', '.');
  return std::stod(s);
}

// What the listing's PDF says: per customer its documents and total, and the
// report's totals.
struct Listing {
  // A customer is added again only when another customer was printed in between, so a listing that
  // splits a customer's documents gives this more entries than there are customers.
  std::vector<std::string> customers;  // in printing order, each once
  std::map<std::string, std::pair<int, double>> perCustomer;
  // Counts the document lines printed under each customer header, to check against the count the
  // footer prints.
  std::map<std::string, int> documentsSeen;
  // -1 marks a total that never appeared in the text.
  int clients = -1, documents = -1;
  double total = -1, lastCarried = -1;
  int pages = 0, pageCount = 0;
};

// Each line is tried against the patterns in the order below, and only the first that matches is
// used.
inline Listing Read(const std::string& text) {
  Listing l;
  std::istringstream in(text);
  std::string line, current;
  const std::regex header(R"(^\s*(C\d{4}|O'BRIEN)\s+\S)");
  const std::regex document(R"(^\s*(F[AX] 2024/\d+)\s+\d\d-\d\d-\d{4}\s+([\d.]+,\d\d)\s*$)");
  const std::regex footer(R"(Documentos:\s+(\d+)\s+Total do cliente:\s+([\d.]+,\d\d))");
  const std::regex totals(R"(Clientes:\s+(\d+)\s+Documentos:\s+(\d+)\s+Total:\s+([\d.]+,\d\d))");
  const std::regex pageFooter(R"(Acumulado:\s+([\d.]+,\d\d)\s+Página (\d+) de (\d+))");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, header)) {
      current = m[1];
      if (l.customers.empty() || l.customers.back() != current) l.customers.push_back(current);
    } else if (std::regex_search(line, m, document)) {
      // A document line is counted for the most recent header read.
      ++l.documentsSeen[current];
    } else if (std::regex_search(line, m, footer)) {
      // A later footer for the same customer replaces the earlier one.
      l.perCustomer[current] = {std::stoi(m[1]), Amount(m[2])};
    } else if (std::regex_search(line, m, totals)) {
      l.clients = std::stoi(m[1]);
      l.documents = std::stoi(m[2]);
      l.total = Amount(m[3]);
    } else if (std::regex_search(line, m, pageFooter)) {
      l.lastCarried = Amount(m[1]);
      ++l.pages;
      // Pages must be numbered 1, 2, 3 and so on in reading order; each page footer is checked
      // against its count.
      EXPECT_EQ(std::stoi(m[2]), l.pages) << line;
      // Keeps the N of the last page footer read.
      l.pageCount = std::stoi(m[3]);
    }
  }
  return l;
}

// `moreCustomers`: codes beside the demo's C0001 to C1000.
inline std::string ListingPdf(RuntimeHarness& rt, const std::string& pdf,
                       const std::function<void(CrReport&)>& logOn,
                       const std::vector<std::string>& moreCustomers = {}) {
  auto report = rt.Open(Demo() + "/Vendas.rpt");
  logOn(*report);
  // The parameters are set by position: the 2024 date range, the customer list, the title and a
  // boolean.
  auto p = report->ParameterFields();
  p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
  p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
  GiveEveryCustomer(*p->Item(3));
  // Extra codes are added to the customer parameter after the demo's own customers.
  for (const std::string& code : moreCustomers) p->Item(3)->AddCurrentValue(code);
  p->Item(4)->AddCurrentValue(std::string("Vendas de 2024"));
  p->Item(5)->AddCurrentValue(false);
  auto o = report->ExportOptions();
  o->FormatType(crexport::kFormatPdf);
  o->DestinationType(crexport::kDestinationDisk);
  o->DiskFileName(pdf);
  report->Export(false);
  // -layout keeps the printed columns on one line each, which the patterns in Read rely on; "-"
  // sends the text to standard output, which is returned.
  return Shell("pdftotext -layout " + Quote(pdf) + " -");
}

inline void ExpectListingMatches(const Listing& l, const Figures& expected,
                          const std::string& text) {
  // These sums over the expected figures must equal the report totals.
  int documents = 0;
  double total = 0;
  for (const auto& [code, figures] : expected) {
    documents += figures.first;
    total += figures.second;
    const auto it = l.perCustomer.find(code);
    // ASSERT_NE returns from this function on failure, so the checks after it are skipped.
    ASSERT_NE(it, l.perCustomer.end()) << code << "\n" << text;
    EXPECT_EQ(it->second.first, figures.first) << code;
    EXPECT_NEAR(it->second.second, figures.second, 0.005) << code;
    // at() throws if no document line was read for this customer.
    EXPECT_EQ(l.documentsSeen.at(code), figures.first) << code;
  }
  EXPECT_EQ(l.perCustomer.size(), expected.size());
  // More entries than customers means some customer's documents were split by another customer.
  EXPECT_EQ(l.customers.size(), expected.size()) << "each customer's documents together";
  EXPECT_EQ(l.clients, static_cast<int>(expected.size()));
  EXPECT_EQ(l.documents, documents);
  EXPECT_NEAR(l.total, total, 0.005);
  EXPECT_NEAR(l.lastCarried, total, 0.005) << "the running total ends at the report's";
  // The listing must run to more than five pages.
  EXPECT_GT(l.pages, 5);
  EXPECT_EQ(l.pages, l.pageCount) << "Página n de N on every page";
}

}  // namespace tarvonel::engine::testing_support
