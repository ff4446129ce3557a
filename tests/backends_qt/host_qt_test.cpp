// The host's Qt user interface end to end on the offscreen platform: the
// customer label with the printer dialog confirmed by a key press, and the
// demo listing's prompt window built from its parameter file.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "backends/qt/qt_ui.h"
#include "core/dispatch.h"
#include "host/company.h"
#include "host/qt_module.h"
#include "host/host_platform.h"
#include "host/plugin_library.h"
#include "qt_fixture.h"
#include "report/crystal_report_main.h"
#include "platform/report_runtime.h"
#include "platform/viewer.h"
#include "report/viewer_form.h"
#include "support/temp_folder.h"

namespace tarvonel::qt {
namespace {

namespace fs = std::filesystem;
using testing::WhenShown;
using tarvonel::testing::TempFolder;

// Runs `command` through popen and returns all it wrote to standard output, read in 4096-byte
// chunks until fread gives 0. Standard error is not captured and the exit status from pclose is
// discarded. If the pipe cannot be opened, the result is empty, so a later `find` on it fails the
// expectation instead of crashing.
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

// Lists only the direct entries of `folder` whose extension is exactly ".pdf"; the match is
// case-sensitive and the order is whatever directory_iterator yields. It throws if the folder is
// missing, which SetUp prevents by creating the PDF folder first.
std::vector<fs::path> Pdfs(const std::string& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") out.push_back(e.path());
  return out;
}

class HostOnQt : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog remembers the printer in the company's settings file: a
    // copy of the demo's in a common folder of the test's own.
    ::setenv("XDG_DATA_HOME", (folder / "dados").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    fs::create_directories(folder / "dados/tarvonel/obrane");
    // copy_file with default options throws if the target already exists, so this relies on the
    // test's folder starting empty.
    fs::copy_file(fs::path(TARVONEL_LIBRARY).parent_path() / "BELMOR.01", folder / "dados/tarvonel/obrane/BELMOR.01");
    // The plug-in folder is the library's own directory, the same place the demo settings file was
    // copied from.
    options.pluginFolder = fs::path(TARVONEL_LIBRARY).parent_path().string();
    options.pdfFolder = folder / "pdf";
    // Created up front so that Pdfs() can iterate the folder even when nothing was printed.
    fs::create_directories(options.pdfFolder);
    options.ui = host::UiKind::Qt;
  }

  TempFolder folder;
  host::HostOptions options;
};

TEST_F(HostOnQt, TheLabelWithThePrinterDialogConfirmedByEnter) {
  host::PluginLibrary library(TARVONEL_LIBRARY);
  host::HostPlatform host(options);
  Platform& platform = host.platform();

  QString caption;
  bool printDialog = false;
  // Must be registered before the plug-in call that opens the dialog, because the dialog blocks in
  // its modal loop and only this polling timer, running inside that loop, can act on it. The inner
  // WhenShown is set up before Enter confirms, so it is already polling when the runtime's print
  // dialog appears.
  WhenShown("frmSelPrinter", [&](QWidget* w) {
    caption = w->windowTitle();
    auto* combo = w->findChild<QComboBox*>("ComboBox1");
    // If no entry is named "Tarvonel PDF", findText gives -1 and the selection is cleared, which
    // the later printDialog check exposes.
    combo->setCurrentIndex(combo->findText("Tarvonel PDF"));
    // Then the runtime's print dialog, on the printer chosen.
    WhenShown("Imprimir", [&](QWidget* d) {
      // This is true only if the runtime's dialog opens with the printer picked in frmSelPrinter
      // already selected.
      printDialog = d->findChild<QComboBox*>("impressora")->currentText() == "Tarvonel PDF";
      QTest::keyClick(d, Qt::Key_Return);
    });
    QTest::keyClick(combo, Qt::Key_Return);
  });
  tarvonel_solucao* solucao = library.create(&platform);
  ASSERT_NE(solucao, nullptr);
  Variant pai(int32_t{0});
  // Company "01" is entered with a parent handle of 0 and an empty user. A zero result is treated
  // as failure.
  ASSERT_NE(library.onAppEntrar(solucao, &pai, "01", ""), 0);
  // The plug-in reads the customer code from "Terceiro" inside a "Cab" bag, which is itself inside
  // the object passed as the API.
  auto cab = std::make_shared<PropertyBag>();
  cab->Set("Terceiro", Variant(std::string("C0885")));
  auto api = std::make_shared<PropertyBag>();
  api->Set("Cab", Variant(cab));
  Variant oApi(api), vEmpresa(std::string("01")), vUtilizador{std::string()}, vOperacao(int32_t{2001});
  // This call blocks until both dialogs have been answered by the timers registered above.
  library.onVistaVendasOperacao(solucao, &oApi, &vEmpresa, &vUtilizador, &vOperacao);
  library.onAppSair(solucao);
  library.destroy(solucao);

  // The caption and the flag were stored by the callbacks and are checked only after the plug-in
  // is destroyed.
  EXPECT_EQ(caption, "Seleção de Impressora");
  EXPECT_TRUE(printDialog);
  EXPECT_FALSE(host.ShownProblem());
  const auto pdfs = Pdfs(options.pdfFolder);
  // Exactly one PDF must exist: the one printed on the chosen PDF printer. The text check below
  // needs pdftotext on the PATH.
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(Shell("pdftotext '" + pdfs[0].string() + "' -").find("Luísa Gomes Lopes"), std::string::npos);
}

TEST_F(HostOnQt, TheDemoListingsPromptWindowBuildsItsRowsAndItsPdfButtonWritesThePdf) {
  host::HostPlatform host(options);
  Platform& platform = host.platform();
  const host::CompanySettings settings = host::ReadCompany(platform, "01");
  auto job = std::make_shared<CrystalReportMain>(platform);
  job->in_Servidor(settings.servidor);
  job->In_NomeBaseDados(settings.baseDados);
  job->in_UserId(settings.utilizador);
  job->in_Password(settings.password);
  job->in_Mapa(fs::path(TARVONEL_DEMO) / "Vendas.rpt");
  job->JanelaVisualizador(std::make_shared<frmDocCrystal>(platform));
  job->JanelaModal(true);
  const std::string pdf = folder / "vendas.pdf";
  job->FicheiroPDF(pdf);
  // Connection values come from the company settings file copied in SetUp, and the job gets the
  // database that OpenCompany opens with them.
  job->in_bd(host::OpenCompany(platform, settings, "01"));

  ui::ButtonHandlers buttons;
  // The handler holds the job by shared_ptr, so the job lives as long as the button does.
  // VisualizarPDF writes to the path set by FicheiroPDF before the click returns, because
  // existence is checked right after the click.
  buttons["Botao_pdf"] = [job](Form&) { job->VisualizarPDF(); };
  auto window = MakePromptWindow(std::move(buttons), platform.clock);
  job->JanelaParametros(window);
  // AbrirMapa is expected to return false while leaving the prompt window visible, so the test can
  // then work its fields.
  ASSERT_FALSE(job->AbrirMapa());
  QWidget* w = window->Widget();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Listagem de Vendas");

  // Rows in prompt order, with the kinds their parameters call for.
  auto label = [&](int k) { return w->findChild<QLabel*>(QString("lblCampo(%1)").arg(k))->text(); };
  EXPECT_EQ(label(1), "Data inicial");
  EXPECT_EQ(label(2), "Data final");
  EXPECT_EQ(label(3), "Clientes");
  EXPECT_EQ(label(4), "Subtítulo");
  auto* inicial = w->findChild<QDateEdit*>("dtCampo(1)");
  auto* final_ = w->findChild<QDateEdit*>("dtCampo(2)");
  auto* clientes = w->findChild<QListWidget*>("EscolhaMultipla(3)");
  auto* subtitulo = w->findChild<QLineEdit*>("txtCampo(4)");
  auto* anulados = w->findChild<QWidget*>("chkCampo(5)");
  ASSERT_TRUE(inicial && final_ && clientes && subtitulo && anulados);
  // Increasing y positions prove the rows are laid out top to bottom in prompt order, with row 5
  // last.
  EXPECT_LT(inicial->y(), final_->y());
  EXPECT_LT(final_->y(), clientes->y());
  EXPECT_LT(clientes->y(), subtitulo->y());
  EXPECT_LT(subtitulo->y(), anulados->y());
  // Initial contents from the parameter file and the template's default values.
  EXPECT_EQ(inicial->date(), QDate(2024, 1, 1));
  EXPECT_EQ(final_->date(), QDate(2024, 12, 31));
  ASSERT_EQ(clientes->count(), 3);
  EXPECT_EQ(clientes->item(0)->text(), "C0051");
  // Only the first 10 characters are compared, which is exactly the length of "Vendas de "; the
  // rest of the default subtitle is not checked.
  EXPECT_EQ(subtitulo->text().left(10), "Vendas de ");
  EXPECT_TRUE(w->findChild<QLabel*>("Lista(4)")->isVisible());  // its pick list

  // A date typed, a multi-choice selection, then the PDF button.
  inicial->setFocus();
  // Selecting the day section makes the eight digits fill day, month and year in turn: "01", "02",
  // "2024" gives 1 February 2024.
  inicial->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(inicial, "01022024");
  EXPECT_EQ(inicial->date(), QDate(2024, 2, 1));
  // The window's own element for row 1 must follow the widget, so the month read through it is 2.
  EXPECT_EQ(window->Element("dtCampo", 1)->Month(), 2);
  subtitulo->clear();
  QTest::keyClicks(subtitulo, "Primeiro trimestre");
  // findItems returns an empty list when no item matches, and value(0) then yields nullptr, which
  // the next assertion catches.
  QListWidgetItem* c2 = clientes->findItems("C0360", Qt::MatchExactly).value(0);
  ASSERT_NE(c2, nullptr);
  // visualItemRect is in viewport coordinates, so the click is sent to the viewport rather than to
  // the list widget.
  QTest::mouseClick(clientes->viewport(), Qt::LeftButton, {}, clientes->visualItemRect(c2).center());
  EXPECT_TRUE(c2->isSelected());
  EXPECT_TRUE(window->Element("EscolhaMultipla", 3)->Selected(static_cast<int16_t>(clientes->row(c2))));
  EXPECT_EQ(window->Element("txtCampo", 4)->Text(), "Primeiro trimestre");
  QTest::mouseClick(w->findChild<QPushButton*>("Botao_pdf"), Qt::LeftButton);

  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = Shell("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("Listagem de Vendas"), std::string::npos) << text;
  EXPECT_NE(text.find("Primeiro trimestre"), std::string::npos) << text;
  // Only the customer chosen.
  EXPECT_NE(text.find("Cerâmicas Marques S.A."), std::string::npos) << text;
  EXPECT_EQ(text.find("Constança Almeida Ferreira"), std::string::npos) << text;
  window->Unload();
}

// The Qt windows are a module with a report runtime of its own: its viewer
// must lay out a report that the host's runtime opened.
TEST_F(HostOnQt, TheModulesViewerShowsAReportOfTheHostsRuntime) {
  host::HostPlatform host(options);
  Platform& platform = host.platform();
  // "new-page-after" on the first section pushes the second onto its own page, so the viewer has
  // two pages to count.
  TempFolder::Write(folder / "duas.rpt", R"(tarvonel-template 1
title "Duas páginas"
area report-header {
  section Primeira {
    height 600
    new-page-after
    text 0 0 6000 300 "Primeira"
  }
  section Segunda {
    height 600
    text 0 0 6000 300 "Segunda"
  }
}
)");
  // The cast yields null if the factory returns nothing or an object of another class, which stops
  // the test here.
  auto app = std::dynamic_pointer_cast<CrApplication>(Need(platform.factory).CreateObject(kCrystalApplication10));
  ASSERT_NE(app, nullptr);
  auto report = app->OpenReport(folder / "duas.rpt");
  ViewerFormDesign d;
  d.name = "frmDocCrystal";
  d.caption = "Duas";
  d.clientWidth = 9000;
  d.clientHeight = 6000;
  // The single viewer fills the whole client area: origin 0,0 and the same 9000 by 6000 as the
  // window design.
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 9000, 6000, 0}};
  ViewerWindowPtr window = Need(platform.viewers).CreateViewerWindow(d);
  ReportViewerPtr viewer = window->Viewer("Visu_10");
  viewer->ReportSource(report);
  viewer->ViewReport();
  while (viewer->IsBusy()) QCoreApplication::processEvents();
  window->Show(kModeless);
  QApplication::processEvents();
  QWidget* top = testing::ShownWindow("frmDocCrystal");
  ASSERT_NE(top, nullptr);
  // The counter reads page 1 of 2 because of the forced page break in the template.
  EXPECT_EQ(top->findChild<QLabel*>("paginas")->text(), "Página 1 de 2");
  EXPECT_FALSE(host.ShownProblem()) << host.LastProblem();
  window->Unload();
}

// TARVONEL_LIBRARY tells the Qt module's desktop where the library is. The second company's
// settings file is written beside the demo's, with its name in the file's own encoding; the
// chooser must show that name converted to text.
TEST_F(HostOnQt, TheDesktopsCompanyChooserShowsEachCompanysNameBesideItsCode) {
  ::setenv("TARVONEL_LIBRARY", TARVONEL_LIBRARY, 1);
  // A second company beside the demo's, its name in the settings file's own encoding.
  TempFolder::Write(folder / "dados/tarvonel/obrane/BELMOR.02",
                    "[Liga\xE7\xE3o]\r\nServidor=/nenhures.db\r\nEmpresa=Pe\xE7" "as do Norte\r\n");
  QStringList choices;
  QString chosen;
  WhenShown("frmVendas", [&](QWidget* w) {
    auto* c = w->findChild<QComboBox*>("empresa");
    for (int i = 0; i < c->count(); ++i) choices << c->itemText(i);
    chosen = c->currentText();
    // Closing the window ends desktop(), which must still report kOk.
    w->close();
  });
  host::GlobalOptions global;
  global.ui = "qt";
  EXPECT_EQ(host::LoadQtModule().desktop({"--company", "01"}, global), host::Outcome::kOk);
  // The entries are listed in company-code order, each as the code, a dash and the name.
  EXPECT_EQ(choices, QStringList({"01 — EMPRESA01", "02 — Peças do Norte"}));
  // The company given by "--company 01" is the one preselected.
  EXPECT_EQ(chosen, "01 — EMPRESA01");
}

}  // namespace
}  // namespace tarvonel::qt
