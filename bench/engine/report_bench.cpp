// The label end to end inside the process (open, log on, fill, lay out,
// render to PDF bytes), 1000 customers' labels on A4 sheets, and a 1000-row
// sales listing to PDF.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/paint/render.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

// Peak resident memory of the process so far, in KiB.
long PeakKiB() {
  // Linux only. VmHWM is the peak resident set in kB. stol skips the leading blanks and stops at "
  // kB", so "VmHWM:   123456 kB" gives 123456. With no match the result is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Company {
  // The demo database, with extraSales added sales, is built in the body, after both members
  // exist.
  explicit Company(int extraSales) : rt(dir / "pdf") { MakeDemoDatabase(dir / "demo.db", extraSales); }
  // dir must stay declared before rt. Members are initialised in declaration order, and rt's
  // initialiser reads dir.
  TempFolder dir;
  RuntimeHarness rt;
};

void BM_LabelToPdfBytes(benchmark::State& state) {
  // Built once, on the first call, and reused by every later run of this benchmark.
  static Company company(0);
  size_t bytes = 0;
  // Each pass opens the report afresh, points its first table at the fixture file, sets the
  // password and the customer parameter, then lays out and renders. bytes keeps the size of the
  // last PDF.
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Crpt_Etiq.rpt");
    auto props = report->Database()->Tables()->Item(1)->ConnectionProperties();
    props->Item("Data Source")->Value(company.dir / "demo.db");
    props->Item("Password")->Value("x");
    report->ParameterFields()->Item(1)->AddCurrentValue(std::string("C0001"));
    bytes = RenderPdf(LayOut(*report)).size();
  };
  once();  // warm: fonts found and loaded
  for (auto _ : state) once();
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  // VmHWM covers the whole process, so this peak also includes the untimed pass and any benchmark
  // that ran earlier.
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_LabelToPdfBytes)->Unit(benchmark::kMillisecond);

// The demo company's own database: 1000 customers with Portuguese names and addresses.
struct DemoCompany {
  // The database comes from running make_demo_db.py on schema.sql with python3 through the shell,
  // with every path quoted.
  DemoCompany() : rt(dir / "pdf") {
    Shell("python3 " + Quote(Demo() + "/make_demo_db.py") + " " + Quote(Demo() + "/schema.sql") + " " +
          Quote(dir / "demo.db"));
  }
  // The same order rule as Company: dir comes before rt.
  TempFolder dir;
  RuntimeHarness rt;
};

void BM_1000LabelsOnA4SheetsToPdf(benchmark::State& state) {
  // Each benchmark function has its own static, so the two A4 benchmarks build separate databases.
  static DemoCompany company;
  size_t bytes = 0, pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Crpt_EtiqA4.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    // Every customer, by code, from the fifth label of the first sheet.
    GiveEveryCustomer(*report->ParameterFields()->Item(1));
    report->ParameterFields()->Item(2)->AddCurrentValue(5.0);
    const Document doc = LayOut(*report);
    pages = doc.pages.size();
    bytes = RenderPdf(doc).size();
  };
  once();
  for (auto _ : state) once();
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
}
// Five fixed iterations, plus the untimed pass before them.
BENCHMARK(BM_1000LabelsOnA4SheetsToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same labels laid out and placed on their sheets, without the PDF.
void BM_1000LabelsOnA4SheetsLayOut(benchmark::State& state) {
  // RenderPdf is never called here, so comparing this with the previous benchmark isolates the
  // cost of the PDF.
  static DemoCompany company;
  size_t pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Crpt_EtiqA4.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    GiveEveryCustomer(*report->ParameterFields()->Item(1));
    report->ParameterFields()->Item(2)->AddCurrentValue(5.0);
    pages = LayOut(*report).pages.size();
  };
  once();
  for (auto _ : state) once();
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_1000LabelsOnA4SheetsLayOut)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Listing1000RowsToPdf(benchmark::State& state) {
  // Company(1000) adds 1000 sales to the demo database before the listing reads it.
  static Company company(1000);
  size_t bytes = 0, pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Vendas.rpt");
    auto tables = report->Database()->Tables();
    // Every table of the main report logs on to the same file. Table indices run from 1 to Count.
    for (int i = 1; i <= tables->Count(); ++i)
      tables->Item(i)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    // The last report object of area 3, section 1 is opened as a subreport, and its own first
    // table needs a logon of its own.
    auto details = report->Areas()->Item(3)->Sections()->Item(1)->ReportObjects();
    details->Item(details->Count())->OpenSubreport()->Database()->Tables()->Item(1)->SetLogOnInfo(
        company.dir / "demo.db", "DEMO", "sa", "");
    // Parameters by position: a date range over one year, every customer, a text and a flag.
    auto p = report->ParameterFields();
    p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
    p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
    GiveEveryCustomer(*p->Item(3));
    p->Item(4)->AddCurrentValue(std::string("Bench"));
    p->Item(5)->AddCurrentValue(true);
    const Document doc = LayOut(*report);
    pages = doc.pages.size();
    bytes = RenderPdf(doc).size();
  };
  once();
  for (auto _ : state) once();
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_Listing1000RowsToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10 000 documents of 1000 customers, three lines each, as one joined query
// grouped by customer and document, with totals per document (its lines),
// per customer, per page and for the report.
const char kGroupedListing[] = R"(tarvonel-template 1
title "Vendas agrupadas"
table Vendas {
  data-source "grupos.db"
}
table Clientes {
  data-source "grupos.db"
}
table LinhasVendas {
  data-source "grupos.db"
}
link Vendas.Cliente = Clientes.Cliente
link Vendas.Documento = LinhasVendas.Documento
order LinhasVendas.Linha
group Cliente {
  by Clientes.Nome Vendas.Cliente
  repeat-header
  header {
    section {
      height 300
      field 0 0 1000 260 Vendas.Cliente
      field 1100 0 6000 260 Clientes.Nome
    }
  }
  footer {
    section {
      height 300
      field 5000 0 800 260 count Vendas.Documento each Documento
      field 8000 0 2000 260 sum Vendas.Total each Documento {
        decimals 2
      }
    }
  }
}
group Documento {
  by Vendas.Documento
  keep-together
  repeat-header
  header {
    section {
      height 250
      field 200 0 1600 230 Vendas.Documento
      field 1900 0 1200 230 Vendas.Data
    }
  }
  footer {
    section {
      height 250
      field 8000 0 2000 230 Vendas.Total {
        decimals 2
      }
    }
  }
}
area details {
  section {
    height 220
    field 400 0 1400 210 LinhasVendas.Artigo
    field 1900 0 4000 210 LinhasVendas.Descricao
    field 6000 0 1200 210 LinhasVendas.Quantidade {
      decimals 2
    }
    field 7300 0 1200 210 LinhasVendas.Preco {
      decimals 2
    }
  }
}
area page-footer {
  section {
    height 250
    field 0 0 3000 230 sum Vendas.Total each Documento
    field 6000 0 3000 230 page-n-of-m
  }
}
area report-footer {
  section {
    height 300
    field 5000 0 800 260 count Vendas.Documento each Documento
    field 8000 0 2000 260 sum Vendas.Total each Documento {
      decimals 2
    }
  }
}
)";

// Builds grupos.db from the demo schema, then adds 1000 customers, 10 000 sales and 30 000 sale
// lines.
void MakeGroupedDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::ifstream schema(Demo() + "/schema.sql");
  std::stringstream s;
  s << schema.rdbuf();
  Exec(db, s.str());
  // One transaction around all 41 000 inserts. Without it, SQLite would commit each INSERT on its
  // own.
  Exec(db, "BEGIN");
  static const char* kNames[] = {"Évora", "Coimbra", "João", "José", "Faro", "Álvaro", "Inês", "Zé"};
  for (int c = 0; c < 1000; ++c)
    Exec(db, "INSERT INTO Clientes VALUES ('C" + std::to_string(10000 + c) + "', '" + kNames[c % 8] + " " +
                 std::to_string(c) + "', 'Rua', '1000', 'Lisboa', 'Portugal')");
  for (int d = 0; d < 10000; ++d) {
    const std::string doc = "FA 2024/" + std::to_string(d + 1);
    // Document number d + 1, with day 10 + d % 18 of the month and total d % 500 + 0.5. The
    // customer is (d * 7) % 1000, and since 7 shares no factor with 1000, every customer gets
    // exactly 10 documents. For example, d = 3 gives customer C10021 and total 3.5.
    Exec(db, "INSERT INTO Vendas VALUES ('" + doc + "', '2024-05-" + std::to_string(10 + d % 18) + "', 'C" +
                 std::to_string(10000 + (d * 7) % 1000) + "', " + std::to_string(d % 500) + ".5, 0)");
    for (int l = 1; l <= 3; ++l)
      Exec(db, "INSERT INTO LinhasVendas VALUES ('" + doc + "', " + std::to_string(l) + ", 'A00" +
                   std::to_string(l) + "', 'Artigo " + std::to_string(l) + "', " + std::to_string(l) + ", 1.5)");
  }
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

void BM_GroupedListing10000DocumentsToPdf(benchmark::State& state) {
  // The folder, harness and files are statics shared by both arguments. The lambda behind made
  // runs only once, so the 0 and 1 runs reuse grupos.db and grupos.rpt.
  static TempFolder dir;
  static RuntimeHarness rt(dir / "pdf");
  static const bool made = [] {
    MakeGroupedDatabase(dir / "grupos.db");
    // The template text is written to disk, and rt.Open reads it like a report file.
    std::ofstream(dir / "grupos.rpt") << kGroupedListing;
    return true;
  }();
  (void)made;
  size_t bytes = 0, pages = 0;
  const auto once = [&] {
    auto report = rt.Open(dir / "grupos.rpt");
    auto tables = report->Database()->Tables();
    // Every table logs on to grupos.db with empty database, user and password.
    for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(dir / "grupos.db", "", "", "");
    const Document doc = LayOut(*report);
    pages = doc.pages.size();
    // With argument 0, RenderPdf is skipped and pdf_bytes stays 0.
    if (state.range(0)) bytes = RenderPdf(doc).size();
  };
  // There is no untimed pass here, so the first of the three timed iterations also pays any
  // first-use cost.
  for (auto _ : state) once();
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
}
// Argument 0: query, sort, group and lay out only; 1: and the PDF.
BENCHMARK(BM_GroupedListing10000DocumentsToPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarvonel::engine

BENCHMARK_MAIN();
