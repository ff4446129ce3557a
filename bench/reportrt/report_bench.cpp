// The label end to end inside the process (open, log on, fill, lay out,
// render to PDF bytes), 1000 customers' labels on A4 sheets, and a 1000-row
// sales listing to PDF.
#include <benchmark/benchmark.h>

#include <fstream>

#include "backends/reportrt/render.h"
#include "report_fixture.h"

namespace tarvonel::reportrt {
namespace {

using namespace testing_support;

// Peak resident memory of the process so far, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Company {
  explicit Company(int extraSales) : rt(dir / "pdf") { MakeDemoDatabase(dir / "demo.db", extraSales); }
  TempFolder dir;
  RuntimeHarness rt;
};

void BM_LabelToPdfBytes(benchmark::State& state) {
  static Company company(0);
  size_t bytes = 0;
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
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
}
BENCHMARK(BM_LabelToPdfBytes)->Unit(benchmark::kMillisecond);

// The demo company's own database: 1000 customers with Portuguese names and addresses.
struct DemoCompany {
  DemoCompany() : rt(dir / "pdf") {
    Shell("python3 " + Quote(Demo() + "/make_demo_db.py") + " " + Quote(Demo() + "/schema.sql") + " " +
          Quote(dir / "demo.db"));
  }
  TempFolder dir;
  RuntimeHarness rt;
};

void BM_1000LabelsOnA4SheetsToPdf(benchmark::State& state) {
  static DemoCompany company;
  size_t bytes = 0, pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Crpt_EtiqA4.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    // No customer given: all of them, by code, from the fifth label of the first sheet.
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
BENCHMARK(BM_1000LabelsOnA4SheetsToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same labels laid out and placed on their sheets, without the PDF.
void BM_1000LabelsOnA4SheetsLayOut(benchmark::State& state) {
  static DemoCompany company;
  size_t pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Crpt_EtiqA4.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    report->ParameterFields()->Item(2)->AddCurrentValue(5.0);
    pages = LayOut(*report).pages.size();
  };
  once();
  for (auto _ : state) once();
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_1000LabelsOnA4SheetsLayOut)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Listing1000RowsToPdf(benchmark::State& state) {
  static Company company(1000);
  size_t bytes = 0, pages = 0;
  const auto once = [&] {
    auto report = company.rt.Open(Demo() + "/Vendas.rpt");
    auto tables = report->Database()->Tables();
    for (int i = 1; i <= tables->Count(); ++i)
      tables->Item(i)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    auto details = report->Areas()->Item(2)->Sections()->Item(1)->ReportObjects();
    details->Item(details->Count())->OpenSubreport()->Database()->Tables()->Item(1)->SetLogOnInfo(
        company.dir / "demo.db", "DEMO", "sa", "");
    auto p = report->ParameterFields();
    p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
    p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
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

}  // namespace
}  // namespace tarvonel::reportrt

BENCHMARK_MAIN();
