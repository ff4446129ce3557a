// The Qt viewer: how soon page 1 of the 1000-document sales listing is on
// the screen once the output starts, and what a 2000-page report costs in
// memory while it is viewed (pages are painted on demand, never kept).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <fstream>

#include "backends/qt/application.h"
#include "backends/qt/viewer.h"
#include "report_fixture.h"

namespace tarvonel::qt {
namespace {

using namespace engine::testing_support;

long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

// One document per page.
constexpr char kOnePerPage[] = R"(tarvonel-template 1
title "Uma página por documento"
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
order Vendas.Documento
area details {
  section Documento {
    height 600
    new-page-after
    field 0 0 3000 300 Vendas.Documento
    field 3200 0 2000 300 Vendas.Cliente
    field 5400 0 2000 300 Vendas.Total
  }
}
)";

struct Company {
  explicit Company(int extraSales) : rt(dir / "pdf") {
    EnsureQtWidgets();
    MakeDemoDatabase(dir / "demo.db", extraSales);
  }
  TempFolder dir;
  RuntimeHarness rt;
};

ViewerFormDesign Design() {
  ViewerFormDesign d;
  d.name = "frmDocCrystal";
  d.caption = "Bench";
  d.clientWidth = 15555;
  d.clientHeight = 7245;
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 15555, 7245, 0}};
  return d;
}

// Shows `report` as the job does, up to page 1 painted; the page view.
QWidget* ShowFirstPage(ViewerWindow& window, const std::shared_ptr<CrReport>& report) {
  auto viewer = window.Viewer("Visu_10");
  viewer->ReportSource(report);
  viewer->ViewReport();
  while (viewer->IsBusy()) QCoreApplication::processEvents();
  viewer->Zoom(1);
  window.Show(kModeless);
  QCoreApplication::processEvents();
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == "frmDocCrystal") top = w;
  QWidget* page = top->findChild<QWidget*>("pagina_vista");
  page->grab();  // paints the page now, as the screen would
  return page;
}

std::shared_ptr<CrReport> Listing(Company& company) {
  auto report = company.rt.Open(Demo() + "/Vendas.rpt");
  auto tables = report->Database()->Tables();
  for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
  auto details = report->Areas()->Item(3)->Sections()->Item(1)->ReportObjects();
  details->Item(details->Count())->OpenSubreport()->Database()->Tables()->Item(1)->SetLogOnInfo(
      company.dir / "demo.db", "DEMO", "sa", "");
  auto p = report->ParameterFields();
  p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
  p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
  GiveEveryCustomer(*p->Item(3));
  p->Item(4)->AddCurrentValue(std::string("Bench"));
  p->Item(5)->AddCurrentValue(true);
  return report;
}

void BM_ListingPage1OnScreen(benchmark::State& state) {
  static Company company(1000);
  QtViewerToolkit toolkit(nullptr);
  {
    auto warm = toolkit.CreateViewerWindow(Design());  // Qt and fonts started
    ShowFirstPage(*warm, Listing(company));
    warm->Unload();
  }
  for (auto _ : state) {
    auto report = Listing(company);  // opened and logged on: the output starts with the viewer
    auto window = toolkit.CreateViewerWindow(Design());
    const auto start = std::chrono::steady_clock::now();
    ShowFirstPage(*window, report);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    window->Unload();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ListingPage1OnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the output's start (the viewer asked to show the report) to its
// window on the screen, preparing: the same on any report size, since the
// window no longer waits for the layout. The window is then closed, which
// stops the layout.
class Appeared : public QObject {
 public:
  std::chrono::steady_clock::time_point at;
  bool seen = false;
  ViewerWindow* window = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && !seen) {
      seen = true;
      at = std::chrono::steady_clock::now();
      ViewerWindow* w = window;
      QMetaObject::invokeMethod(qApp, [w] { w->Unload(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }
};

void BM_WindowAppears(benchmark::State& state) {
  static Company listing(1000);
  static Company big(2000);
  const bool onePerPage = state.range(0) == 2000;
  Company& company = onePerPage ? big : listing;
  if (onePerPage) TempFolder::Write(company.dir / "paginas.rpt", kOnePerPage);
  QtViewerToolkit toolkit(nullptr);
  for (auto _ : state) {
    std::shared_ptr<CrReport> report;
    if (onePerPage) {
      report = company.rt.Open(company.dir / "paginas.rpt");
      report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    } else {
      report = Listing(company);
    }
    auto window = toolkit.CreateViewerWindow(Design());
    Appeared appeared;
    appeared.window = window.get();
    QWidget* top = TopLevelWidget(*window);
    top->installEventFilter(&appeared);
    auto viewer = window->Viewer("Visu_10");
    viewer->ReportSource(report);
    const auto start = std::chrono::steady_clock::now();
    viewer->ViewReport();
    while (viewer->IsBusy()) QCoreApplication::processEvents();
    if (!appeared.seen) state.SkipWithError("the window never appeared");
    state.SetIterationTime(std::chrono::duration<double>(appeared.at - start).count());
    top->removeEventFilter(&appeared);
    window->Unload();
    QCoreApplication::processEvents();
  }
}
// 1000-document listing (about 40 pages) and a 2000-page report.
BENCHMARK(BM_WindowAppears)->Arg(40)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Viewer2000Pages(benchmark::State& state) {
  static Company company(2000);
  TempFolder::Write(company.dir / "paginas.rpt", kOnePerPage);
  QtViewerToolkit toolkit(nullptr);
  long grownKiB = 0, pages = 0;
  for (auto _ : state) {
    const long before = StatusKiB("VmRSS:");
    auto report = company.rt.Open(company.dir / "paginas.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo(company.dir / "demo.db", "DEMO", "sa", "");
    auto window = toolkit.CreateViewerWindow(Design());
    QWidget* page = ShowFirstPage(*window, report);
    // Turn to the middle and to the end: each is painted when shown.
    QWidget* top = page->window();
    auto* box = top->findChild<QWidget*>("pagina");
    pages = box->property("maximum").toInt();
    for (int n : {static_cast<int>(pages / 2), static_cast<int>(pages)}) {
      box->setProperty("value", n);
      page->grab();
    }
    grownKiB = StatusKiB("VmRSS:") - before;
    window->Unload();
    QCoreApplication::processEvents();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["rss_growth_KiB"] = static_cast<double>(grownKiB);
  state.counters["peak_rss_KiB"] = static_cast<double>(StatusKiB("VmHWM:"));
}
BENCHMARK(BM_Viewer2000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarvonel::qt

BENCHMARK_MAIN();
