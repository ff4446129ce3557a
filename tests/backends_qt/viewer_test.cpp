// The Qt viewer with a real report of the runtime: page count, navigation,
// zoom, printing on the built-in PDF printer through the print dialog, and
// the export to a workbook read back with openpyxl.
#include <cstdio>

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "backends/qt/dialogs.h"
#include "backends/qt/viewer.h"
#include "engine/runtime/runtime.h"
#include "backends/spreadsheet/application.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/report_runtime.h"
#include "qt_fixture.h"
#include "support/temp_folder.h"

namespace tarvonel::qt {
namespace {

using testing::WhenShown;
using tarvonel::testing::TempFolder;

// Three sections in one report-header area; the first two end with new-page-after, so the layout
// yields three pages. The title is what the window caption is expected to show, and the third text
// is what is searched for in the printed PDF.
constexpr char kThreePages[] = R"(tarvonel-template 1
title "Vendas do Mês"
page {
  paper-size 9
  orientation portrait
}
area report-header {
  section Primeira {
    height 600
    new-page-after
    text 0 0 6000 300 "Primeira página"
  }
  section Segunda {
    height 600
    new-page-after
    text 0 0 6000 300 "Segunda página"
  }
  section Terceira {
    height 600
    text 0 0 6000 300 "Terceira página"
  }
}
)";

// Runs the command through the shell and returns everything it wrote to standard output, read in
// 4096-byte chunks until fread returns zero. If popen fails, an empty string comes back.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Each test starts with the three-page report opened and laid out in a viewer window that is shown
// modeless. The printers write into the temporary folder, and all services are wired into the
// class registry the toolkit creates objects from.
class QtViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created before anything prints, so the print tests can iterate over it even when nothing was
    // written; iterating a missing directory throws.
    std::filesystem::create_directories(folder / "impressora");
    // With CUPS off, the printers are limited to the built-in PDF printer, whose files land in
    // this folder.
    printers = std::make_shared<engine::SystemPrinters>(folder / "impressora", /*useCups=*/false);
    dialogs = std::make_unique<QtPrintDialogs>(*printers);
    services = std::make_shared<engine::RuntimeServices>();
    services->connector = engine::MakeDataConnector(nullptr, folder.Path());
    services->printers = printers;
    services->regional = &regional;
    services->clock = &clock;
    services->dialogs = dialogs.get();
    services->factory = &registry;
    // Every field of the shared services is filled in before the runtime is registered with them.
    engine::RegisterReportRuntime(registry, services);
    spreadsheet::RegisterSpreadsheet(registry);
    RegisterQtCommonDialog(registry);

    TempFolder::Write(folder / "vendas.rpt", kThreePages);
    auto app = std::dynamic_pointer_cast<CrApplication>(registry.CreateObject(kCrystalApplication10));
    report = app->OpenReport(folder / "vendas.rpt");

    ViewerFormDesign d;
    d.name = "frmDocCrystal";
    d.caption = "Vendas";
    d.clientWidth = 15555;
    d.clientHeight = 7245;
    // The single viewer covers the whole client area: origin 0,0 and the same 15555 by 7245 twips
    // as the form.
    d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 15555, 7245, 0}};
    window = toolkit.CreateViewerWindow(d);
    viewer = window->Viewer("Visu_10");
    viewer->ReportSource(report);
    viewer->ViewReport();
    while (viewer->IsBusy()) QCoreApplication::processEvents();
    window->Show(kModeless);
    QApplication::processEvents();
    // The tests find their controls under this top-level widget by object name.
    top = ShownFrm();
  }
  void TearDown() override { window->Unload(); }

  static QWidget* ShownFrm() { return testing::ShownWindow("frmDocCrystal"); }
  // The label reads "Página n de m", with n being the current page and m the page count.
  QString PagesText() { return top->findChild<QLabel*>("paginas")->text(); }
  void Press(const char* button) { QTest::mouseClick(top->findChild<QToolButton*>(button), Qt::LeftButton); }

  TempFolder folder;
  Regional regional = Regional::Portuguese();
  // A fixed clock keeps any date the report prints the same on every run.
  FixedClock clock{MakeDate(2024, 5, 17, 10, 30, 0)};
  std::shared_ptr<engine::SystemPrinters> printers;
  std::unique_ptr<QtPrintDialogs> dialogs;
  std::shared_ptr<engine::RuntimeServices> services;
  ClassRegistry registry;
  // The toolkit keeps a pointer to the registry. Declaring the registry first means it is built
  // before the toolkit and destroyed after it.
  QtViewerToolkit toolkit{&registry};
  std::shared_ptr<CrReport> report;
  ViewerWindowPtr window;
  ReportViewerPtr viewer;
  QWidget* top = nullptr;
};

TEST_F(QtViewer, PageCountNavigationAndKeys) {
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(PagesText(), "Página 1 de 3");
  // On the first page there is nothing before it, so the previous button is disabled.
  EXPECT_FALSE(top->findChild<QToolButton*>("anterior")->isEnabled());
  Press("seguinte");
  EXPECT_EQ(PagesText(), "Página 2 de 3");
  Press("ultima");
  EXPECT_EQ(PagesText(), "Página 3 de 3");
  // On the last page the next button is disabled in the same way.
  EXPECT_FALSE(top->findChild<QToolButton*>("seguinte")->isEnabled());
  Press("primeira");
  EXPECT_EQ(PagesText(), "Página 1 de 3");
  QWidget* area = top->findChild<QScrollArea*>("area");
  // Keys sent to the scroll area move between pages just as the toolbar buttons do.
  QTest::keyClick(area, Qt::Key_PageDown);
  EXPECT_EQ(PagesText(), "Página 2 de 3");
  QTest::keyClick(area, Qt::Key_End);
  EXPECT_EQ(PagesText(), "Página 3 de 3");
  QTest::keyClick(area, Qt::Key_Home);
  EXPECT_EQ(PagesText(), "Página 1 de 3");
  auto* number = top->findChild<QSpinBox*>("pagina");
  // The spin box is 1-based: setting it to 2 shows the second page.
  number->setValue(2);
  EXPECT_EQ(PagesText(), "Página 2 de 3");
}

TEST_F(QtViewer, ZoomWholePagePageWidthPercentAndCtrlWheel) {
  QWidget* page = top->findChild<QWidget*>("pagina_vista");
  QWidget* viewport = top->findChild<QScrollArea*>("area")->viewport();
  auto* zoom = top->findChild<QComboBox*>("zoom");
  // Zoom takes a percentage. The values 1 and 2 are shown to select whole page and page width.
  viewer->Zoom(100);
  QApplication::processEvents();
  // An A4 page at 100 % and 96 dots per inch: 794 pixels wide, plus the grey margins.
  EXPECT_EQ(page->width(), 793 + 24);
  EXPECT_EQ(zoom->currentText(), "100%");
  viewer->Zoom(1);
  QApplication::processEvents();
  // With whole page selected, the full page height fits inside the visible viewport.
  EXPECT_LE(page->height(), viewport->height());
  EXPECT_EQ(zoom->currentText(), "Página inteira");
  viewer->Zoom(2);
  QApplication::processEvents();
  // Page width matches the viewport within 2 pixels, which allows for rounding.
  EXPECT_NEAR(page->width(), viewport->width(), 2);
  viewer->Zoom(50);
  QApplication::processEvents();
  const int half = page->width();
  // An angle delta of +120 is one wheel notch up. Held with Control, it steps the zoom by 25
  // points, from 50% to 75%.
  QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event synchronously, so the combo box can be checked straight away.
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_EQ(zoom->currentText(), "75%");
  EXPECT_GT(page->width(), half);
}

TEST_F(QtViewer, TheZoomTheUserChoseIsTheNextViewersFirst) {
  int16_t kept = 0;
  // The getter and setter hand the remembered zoom to the toolkit. kept starting at 0 stands for
  // no user choice yet.
  toolkit.RememberZoom({[&kept] { return kept; }, [&kept](int16_t z) { kept = z; }});
  ViewerFormDesign d;
  d.name = "frmDocCrystal";
  d.clientWidth = 9000;
  d.clientHeight = 6000;
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 9000, 6000, 0}};
  // Repeats the fixture's sequence for a fresh window, with the program zooming to whole page
  // before the window is shown.
  const auto open = [&] {
    ViewerWindowPtr w = toolkit.CreateViewerWindow(d);
    ReportViewerPtr v = w->Viewer("Visu_10");
    v->ReportSource(report);
    v->ViewReport();
    while (v->IsBusy()) QCoreApplication::processEvents();
    v->Zoom(1);  // the program's own first zoom: the whole page
    w->Show(kModeless);
    QApplication::processEvents();
    return std::make_pair(w, v);
  };
  auto [first, firstViewer] = open();
  // The fixture's window is also shown as frmDocCrystal, so the widget is taken from the window
  // object rather than looked up by name.
  QWidget* top1 = TopLevelWidget(*first);
  ASSERT_NE(top1, nullptr);
  EXPECT_EQ(top1->findChild<QComboBox*>("zoom")->currentText(), "Página inteira");  // nothing chosen yet
  // A program zoom sets a known starting point; it must not be stored in kept.
  firstViewer->Zoom(100);
  QTest::keyClick(top1->findChild<QScrollArea*>("area"), Qt::Key_Plus);  // the user: 100 % -> 125 %
  // Only the user's key press reached the setter: 100 plus one 25-point step is 125.
  EXPECT_EQ(kept, 125);
  first->Unload();

  auto [second, secondViewer] = open();
  auto* zoom = TopLevelWidget(*second)->findChild<QComboBox*>("zoom");
  // The remembered 125% overrides the program's own first zoom of whole page.
  EXPECT_EQ(zoom->currentText(), "125%");
  secondViewer->Zoom(50);  // later zooms of the program are its own
  EXPECT_EQ(zoom->currentText(), "50%");
  // The program's later zoom of 50 leaves the remembered value alone.
  EXPECT_EQ(kept, 125);
  second->Unload();
}

// Every control of the toolbar whole and reachable in a window 560 pixels
// wide, on the longest page count a report has.
TEST_F(QtViewer, TheToolbarIsWholeAt560PixelsWide) {
  // Pixels for the widget and the same size in twips for the viewer, so both agree at 560 by 400.
  top->resize(560, 400);
  viewer->Move(0, 0, TwipsX(560), TwipsY(400));  // as the viewer form fits it to its window
  QApplication::processEvents();
  QWidget* bar = top->findChild<QWidget*>("barra");
  ASSERT_NE(bar, nullptr);
  // The widest label text is forced in, to test against a long page count.
  top->findChild<QLabel*>("paginas")->setText("Página 1538 de 1538");
  QApplication::processEvents();
  // Each control must exist, be visible, lie wholly inside the bar and be no narrower than its
  // minimum size hint.
  for (const char* name : {"primeira", "anterior", "pagina", "paginas", "seguinte", "ultima", "zoom", "imprimir",
                           "exportar"}) {
    QWidget* w = bar->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->isVisible()) << name;
    const QRect inBar(w->mapTo(bar, QPoint(0, 0)), w->size());
    EXPECT_TRUE(bar->rect().contains(inBar)) << name << " at " << inBar.x() << "+" << inBar.width() << " of "
                                             << bar->width();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " squeezed";
  }
  // Alt and a letter press the toolbar's buttons too, their captions as they are.
  EXPECT_EQ(top->findChild<QToolButton*>("imprimir")->text(), "Imprimir");
  EXPECT_EQ(top->findChild<QToolButton*>("exportar")->text(), "Exportar");
  int presses = 0;
  // Clearing useDefault means the Alt key press only counts the click and prints nothing.
  viewer->OnPrintButtonClicked([&presses](bool& useDefault) {
    ++presses;
    useDefault = false;
  });
  // The key event goes to the window handle, so the window has to be exposed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  QTest::keyClick(top->windowHandle(), Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(presses, 1);
}

TEST_F(QtViewer, PrintButtonPrintsOnTheBuiltInPdfPrinterThroughThePrintDialog) {
  int raised = 0;
  // The handler leaves useDefault as it found it, true, so the viewer goes on to its default
  // printing.
  viewer->OnPrintButtonClicked([&](bool& useDefault) {
    ++raised;
    EXPECT_TRUE(useDefault);
  });
  // Stands in for the user: picks the built-in PDF printer by its caption and accepts the dialog.
  dialogs->onShow = [](QDialog& d) {
    auto* printer = d.findChild<QComboBox*>("impressora");
    EXPECT_GE(printer->findText("Tarvonel PDF"), 0);
    printer->setCurrentIndex(printer->findText("Tarvonel PDF"));
    d.accept();
  };
  Press("imprimir");
  EXPECT_EQ(raised, 1);
  std::vector<std::string> pdfs;
  for (const auto& e : std::filesystem::directory_iterator(folder / "impressora"))
    if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
  // Exactly one PDF means the button printed once.
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string info = Shell("pdfinfo '" + pdfs[0] + "'");
  // Reads the number after the 6 characters of "Pages:"; atoi skips the spaces before it. For
  // example, "Pages:     3" gives 3.
  EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 3) << info;
  // A pdftotext output argument of "-" writes the text to standard output.
  EXPECT_NE(Shell("pdftotext '" + pdfs[0] + "' -").find("Terceira página"), std::string::npos);

  // Disabled by the form: the button cannot be pressed.
  viewer->EnablePrintButton(false);
  // With the button disabled, a user click can no longer raise the print event.
  EXPECT_FALSE(top->findChild<QToolButton*>("imprimir")->isEnabled());
}

// The viewer form moves a report kept on no printer onto the default one
// and has the viewer print it: through the print dialog (printer, copies,
// pages), where the user may still cancel.
TEST_F(QtViewer, ItsPrintMemberAsksThroughThePrintDialog) {
  int shown = 0;
  // The default print is suppressed. The handler instead calls the viewer's print member, which
  // has to go through the dialog.
  viewer->OnPrintButtonClicked([&](bool& useDefault) {
    useDefault = false;
    viewer->Call(Member(viewerid::kPrintReport));
  });
  dialogs->onShow = [&shown](QDialog& d) {
    ++shown;
    // Rejecting the dialog plays the user cancelling.
    d.reject();
  };
  Press("imprimir");
  EXPECT_EQ(shown, 1);
  // The directory iterator counts every entry, so zero means the folder is empty.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "impressora"), {}), 0) << "nothing printed";
}

TEST_F(QtViewer, ExportButtonWritesAWorkbookThroughTheSaveDialog) {
  // The demo listing on a copy of the demo database, so there are rows.
  const std::string demo = TARVONEL_DEMO;
  const std::string db = folder / "demo.db";
  // The script builds a database at db from the schema, so the report has rows to export.
  Shell("/usr/bin/python3 '" + demo + "/make_demo_db.py' '" + demo + "/schema.sql' '" + db + "'");
  auto app = std::dynamic_pointer_cast<CrApplication>(registry.CreateObject(kCrystalApplication10));
  report = app->OpenReport(demo + "/Vendas.rpt");
  auto tables = report->Database()->Tables();
  // Table indices are 1-based; every table's log-on is pointed at the fresh copy.
  for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(db, "DEMO", "sa", "");
  auto p = report->ParameterFields();
  p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
  p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
  // Codes C0001 to C1000 fit the 8-byte buffer: at most 5 characters plus the terminator.
  for (int i = 1; i <= 1000; ++i) {  // every customer: an empty list is refused
    char code[8];
    std::snprintf(code, sizeof code, "C%04d", i);
    p->Item(3)->AddCurrentValue(std::string(code));
  }
  p->Item(5)->AddCurrentValue(false);
  viewer->ReportSource(report);
  viewer->ViewReport();
  while (viewer->IsBusy()) QCoreApplication::processEvents();

  const std::string target = folder / "vendas.xlsx";
  // The static hook fills the save dialog: the second name filter, the target file name, then
  // accept, called through the meta-object system.
  QtCommonDialog::OnShow() = [target](QDialog& d) {
    auto* files = static_cast<QFileDialog*>(&d);
    files->selectNameFilter(files->nameFilters().at(1));
    files->selectFile(QString::fromStdString(target));
    QMetaObject::invokeMethod(files, "accept");
  };
  Press("exportar");
  // The hook is cleared so that no later dialog is answered by it.
  QtCommonDialog::OnShow() = nullptr;
  ASSERT_TRUE(std::filesystem::exists(target));
  // The Python snippet prints every non-empty cell of the active sheet as one list, which is then
  // searched for a customer name.
  const std::string rows = Shell(
      "/usr/bin/python3 -c \"import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
      "print([c for r in ws.iter_rows(values_only=True) for c in r if c])\" '" + target + "'");
  EXPECT_NE(rows.find("Luísa Gomes Lopes"), std::string::npos) << rows;
  // The report's own export settings are back.
  EXPECT_EQ(report->ExportOptions()->DiskFileName(), "");
}

TEST_F(QtViewer, AReportWithoutPagesSaysSo) {
  // No registry, and a layout that returns an empty document, so the viewer has zero pages.
  QtViewerToolkit empty(nullptr, [](CrReport&, const QtViewerToolkit::Progress&) {
    return std::make_shared<const engine::Document>();
  });
  ViewerFormDesign d;
  d.name = "frmVazio";
  d.clientWidth = 9000;
  d.clientHeight = 6000;
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 9000, 6000, 0}};
  auto other = empty.CreateViewerWindow(d);
  auto v = other->Viewer("Visu_10");
  v->ReportSource(report);
  v->ViewReport();
  while (v->IsBusy()) QCoreApplication::processEvents();
  other->Show(kModeless);
  QWidget* w = testing::ShownWindow("frmVazio");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->findChild<QLabel*>("paginas")->text(), "Página 0 de 0");
  // With no pages there is nowhere to go: both next and the page number are disabled.
  EXPECT_FALSE(w->findChild<QToolButton*>("seguinte")->isEnabled());
  EXPECT_FALSE(w->findChild<QSpinBox*>("pagina")->isEnabled());
  other->Unload();
}

// The same one-viewer form as the fixture's, 9000 by 6000 twips, under the given name.
ViewerFormDesign Design(const char* name) {
  ViewerFormDesign d;
  d.name = name;
  d.clientWidth = 9000;
  d.clientHeight = 6000;
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 9000, 6000, 0}};
  return d;
}

// The real layout, with a call queued just before it starts: only events
// processed during the layout deliver it before the layout ends.
TEST_F(QtViewer, TheLayoutLetsPendingEventsRun) {
  // The queued call sets ranDuringLayout only if the event loop runs it while laying is true. told
  // collects each page count the layout reports.
  bool laying = false, ran = false, ranDuringLayout = false;
  std::vector<size_t> told;
  QtViewerToolkit watched(nullptr, [&](CrReport& r, const QtViewerToolkit::Progress& progress) {
    // Posted before the layout starts, so the call is delivered only once events are processed.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; ranDuringLayout = laying; }, Qt::QueuedConnection);
    laying = true;
    auto doc = std::make_shared<const engine::Document>(engine::LayOut(r, [&](size_t pages) {
      told.push_back(pages);
      progress(pages);
    }));
    laying = false;
    return doc;
  });
  auto other = watched.CreateViewerWindow(Design("frmVigiada"));
  auto v = other->Viewer("Visu_10");
  v->ReportSource(report);
  v->ViewReport();
  while (v->IsBusy()) QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ranDuringLayout);
  // A three-page report reports twice, never with the final count.
  EXPECT_EQ(told, (std::vector<size_t>{1, 2}));  // as each further page opens
  other->Show(kModeless);
  QWidget* w = testing::ShownWindow("frmVigiada");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->findChild<QLabel*>("paginas")->text(), "Página 1 de 3");
  other->Unload();
}

// The window closed and dropped by an event processed during the layout: the
// layout stops at its next report, and the viewer kept by its caller is
// harmless.
TEST_F(QtViewer, AWindowClosedDuringTheLayoutAbandonsIt) {
  ViewerWindowPtr doomed;
  bool finished = false;
  // The queued call unloads the window and drops the last pointer to it from inside the layout.
  QtViewerToolkit watched(nullptr, [&](CrReport& r, const QtViewerToolkit::Progress& progress) {
    QMetaObject::invokeMethod(qApp, [&] {
      doomed->Unload();
      doomed.reset();
    }, Qt::QueuedConnection);
    // finished staying false shows that LayOut did not return normally once the window was gone.
    auto doc = std::make_shared<const engine::Document>(engine::LayOut(r, progress));
    finished = true;
    return doc;
  });
  doomed = watched.CreateViewerWindow(Design("frmFechada"));
  doomed->Show(kModeless);
  ReportViewerPtr v = doomed->Viewer("Visu_10");
  v->ReportSource(report);
  v->ViewReport();
  while (v->IsBusy()) QCoreApplication::processEvents();
  EXPECT_EQ(doomed, nullptr);
  EXPECT_FALSE(finished);
  EXPECT_EQ(testing::ShownWindow("frmFechada"), nullptr);
  // Deferred deletes are flushed so the widgets are destroyed before the kept viewer is used
  // again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the widgets go now
  EXPECT_NO_THROW(v->Zoom(100));
  EXPECT_FALSE(v->IsBusy());
}

// The window opens as the layout starts, saying how far it is, with a
// Cancelar that stops the layout and closes the window; the job's show
// afterwards has nothing left to do.
TEST_F(QtViewer, TheWindowOpensAtOnceWithProgressAndCancelarStopsTheLayout) {
  bool finished = false, checked = false;
  QString told, titled;
  bool cancelShown = false, printOff = false;
  ViewerWindowPtr window;
  // On its first progress report only, guarded by checked, the layout inspects the window that is
  // already shown. It records the label, title, Cancelar button and print button, then clicks
  // Cancelar from within the layout itself.
  QtViewerToolkit watched(nullptr, [&](CrReport& r, const QtViewerToolkit::Progress& progress) {
    auto doc = std::make_shared<const engine::Document>(engine::LayOut(r, [&](size_t pages) {
      progress(pages);
      if (checked) return;
      checked = true;
      QWidget* w = testing::ShownWindow("frmCedo");
      // Without a shown window there is nothing to record, and checked stays true.
      if (w == nullptr) return;
      told = w->findChild<QLabel*>("paginas")->text();
      titled = w->windowTitle();
      auto* cancel = w->findChild<QToolButton*>("cancelar");
      cancelShown = cancel->isVisible() && cancel->isEnabled();
      printOff = !w->findChild<QToolButton*>("imprimir")->isEnabled();
      QTest::mouseClick(cancel, Qt::LeftButton);
    }));
    finished = true;
    return doc;
  });
  window = watched.CreateViewerWindow(Design("frmCedo"));
  ReportViewerPtr v = window->Viewer("Visu_10");
  v->ReportSource(report);
  v->ViewReport();  // the job has not shown the window: the layout does
  while (v->IsBusy()) QCoreApplication::processEvents();
  EXPECT_TRUE(checked);
  // The label shows progress while the layout runs, instead of the page count.
  EXPECT_EQ(told, "A preparar… página 1");
  EXPECT_EQ(titled, "Vendas do Mês");
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(printOff);
  EXPECT_FALSE(finished) << "Cancelar stops the layout";
  EXPECT_EQ(testing::ShownWindow("frmCedo"), nullptr);
  // After the cancel the window is already unloaded, so a modal show returns at once.
  EXPECT_NO_THROW(window->Show(kModal));  // returns at once: the user closed it
  EXPECT_FALSE(window->Loaded());
}

}  // namespace
}  // namespace tarvonel::qt
