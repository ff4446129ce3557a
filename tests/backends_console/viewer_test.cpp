// The console viewer with a real report of the runtime: pages rendered to PNG
// files whose paths it prints, the window's events, and the viewer's print
// and export buttons as keys.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/console/viewer.h"
#include "console_fixture.h"
#include "core/error.h"
#include "report_rig.h"

namespace tarvonel::console {
namespace {

namespace fs = std::filesystem;

using testing::Rig;

// Start reports into Visu_10 and hides Visu_85. OptionsAndMethodsById uses Visu_85 as a viewer
// with no report source, and the toolkit test changes the class of Visu_85 to one the toolkit does
// not know.
ViewerFormDesign Design() {
  ViewerFormDesign d;
  d.name = "frmDocCrystal";
  d.caption = "Form1";
  d.clientWidth = 15555;
  d.clientHeight = 7245;
  d.viewers = {{"Visu_10", kViewerClass10, 0, 0, 6375, 2295, 0}, {"Visu_85", kViewerClass85, 0, 0, 100, 100, 1}};
  return d;
}

// Reads in binary mode so the PNG bytes arrive unchanged; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Width and height of a PNG image from its header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  // Reads four bytes at `at` as an unsigned big-endian number. The cast through uint8_t keeps
  // bytes above 0x7F from being sign-extended. The caller must make sure at + 3 is inside `bytes`.
  auto be = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  // In a PNG file, the IHDR chunk follows the 8-byte signature and its own 8 bytes of length and
  // type, so the width is at offset 16 and the height at offset 20.
  return {be(16), be(20)};
}

class ConsoleViewer : public ::testing::Test {
 protected:
  // The rig comes first because the report rig and the toolkit use its console. Pages go under the
  // report folder's ecran subfolder, and each path handed to the open callback is recorded in
  // `opened`. Nothing is shown until a test calls Show. A test may call Start again to get a fresh
  // rig, report and window.
  void Start(std::string input, bool interactive = true) {
    rig = std::make_unique<Rig>(std::move(input), interactive);
    report = std::make_unique<testing::ReportRig>(rig->console);
    toolkit = std::make_unique<ConsoleViewerToolkit>(rig->console, report->folder / "ecran", PageRenderer(),
                                                     [this](const std::string& path) { opened.push_back(path); });
    window = toolkit->CreateViewerWindow(Design());
    window->OnResize([this] { events.push_back("Resize"); });
    window->OnUnload([this] { events.push_back("Unload"); });
    viewer = window->Viewer("Visu_10");
    window->Viewer("Visu_85")->Visible(false);
    mapa = report->Open();
    viewer->ReportSource(mapa);
    viewer->ViewReport();
  }
  // Collects the path printed after each "Página N de M: " in the order it appears, one entry per
  // page shown, including pages shown again.
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    std::istringstream s(rig->Output());
    for (std::string line; std::getline(s, line);)
      if (const size_t at = line.find("Página "); at != std::string::npos)
        out.push_back(line.substr(line.find(": ", at) + 2));
    return out;
  }

  std::unique_ptr<Rig> rig;
  std::unique_ptr<testing::ReportRig> report;
  std::unique_ptr<ConsoleViewerToolkit> toolkit;
  ViewerWindowPtr window;
  ReportViewerPtr viewer;
  std::shared_ptr<CrReport> mapa;
  // `opened` holds the paths passed to the toolkit's open callback; `events` holds Resize and
  // Unload in the order the window raised them.
  std::vector<std::string> opened, events;
};

TEST_F(ConsoleViewer, ShowingRendersOnlyTheFirstPageToAPngWhosePathItPrints) {
  Start("", false);
  window->Caption("Vendas do Mês");
  window->Show(kModeless);
  const std::vector<std::string> pages = Pages();
  ASSERT_EQ(pages.size(), 1u) << rig->Output();
  const std::string png = ReadFile(pages[0]);
  // 24 bytes covers the signature and the width and height that PngSize reads.
  ASSERT_GT(png.size(), 24u) << pages[0];
  EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  // An A4 page (11906 x 16838 twips) at 110 dots per inch.
  EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{909, 1286}));
  // The file name comes from the caption set above, with its blank turned into an underscore, and
  // ends with p001 for page 1.
  EXPECT_NE(pages[0].find("Vendas_do_Mês-1-p001.png"), std::string::npos) << pages[0];
  EXPECT_TRUE(rig->Shows("== Vendas do Mês ==\nPágina 1 de 2: "));
  EXPECT_EQ(testing::FilesIn(fs::path(pages[0]).parent_path(), ".png").size(), 1u);  // page 2 not asked for
  EXPECT_EQ(opened, std::vector<std::string>{pages[0]});  // the desktop's viewer, first page
  // Modeless: still shown, not closed.
  EXPECT_TRUE(window->Visible());
  // No Unload while the window is modeless: it stays loaded until Unload is called below.
  EXPECT_EQ(events, std::vector<std::string>{"Resize"});
  // Closing the window removes its pages with their folder.
  window->Unload();
  EXPECT_FALSE(fs::exists(fs::path(pages[0]).parent_path()));
}

TEST_F(ConsoleViewer, PagesAskedForAreRenderedOnceAndTheFolderGoesWithTheWindow) {
  // The input answers page 2, page 2 again and page 1, then Enter closes. Four pages are shown in
  // all: the first page on opening, then the three pages asked for.
  Start("2\n2\n1\n\n");
  window->Show(kModal);
  const std::vector<std::string> pages = Pages();
  ASSERT_EQ(pages.size(), 4u) << rig->Output();
  EXPECT_TRUE(rig->Shows("Página 2 de 2: "));
  EXPECT_EQ(pages[1], pages[2]);  // rendered once
  EXPECT_EQ(pages[0], pages[3]);
  // Closing the modal window unloads it, which removes its page folder and leaves ecran empty.
  EXPECT_FALSE(fs::exists(fs::path(pages[0]).parent_path()));
  EXPECT_TRUE(fs::is_empty(report->folder / "ecran"));
}

TEST_F(ConsoleViewer, AReloadRendersAnewWithoutOverwriting) {
  Start("", false);
  // Before the first show nothing has been rendered yet, so this Refresh leaves only one rendering
  // for the first Show.
  viewer->Refresh();  // as the job does right after ViewReport
  window->Show(kModeless);
  window->Show(kModeless);  // nothing new to render
  viewer->Refresh();
  window->Show(kModeless);
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], pages[1]);
  // After the second Refresh the first page gets a new path, and the folder then holds two PNG
  // files, so the old one was not overwritten.
  EXPECT_NE(pages[1], pages[2]);
  EXPECT_EQ(testing::FilesIn(fs::path(pages[0]).parent_path(), ".png").size(), 2u);
}

TEST_F(ConsoleViewer, ModalWithoutTerminalClosesAtOnceAndForGood) {
  Start("", false);
  window->Show(kModal);
  // With no terminal the modal show cannot wait, so it raises Resize and then unloads at once.
  EXPECT_EQ(events, (std::vector<std::string>{"Resize", "Unload"}));
  EXPECT_FALSE(window->Loaded());
  window->Unload();  // already closed: raised once only
  EXPECT_EQ(events.size(), 2u);
  try {
    // Unlike a ConsoleWindow, which loads again when used after Unload, a viewer window that has
    // closed refuses a later Show.
    window->Show(kModeless);
    FAIL() << "a closed window was shown";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kInvalidCall);
  }
}

TEST_F(ConsoleViewer, ResizeIsRaisedWhenTheInnerSizeChangesAfterTheFirstShow) {
  Start("", false);
  window->Width(9000);  // before the first show: no event
  window->Show(kModeless);
  window->Width(9000);
  window->Height(5000);
  // One Resize comes from Show and one from Height(5000). The second Width(9000) repeats the width
  // already set before the show, so it raises nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"Resize", "Resize"}));
  EXPECT_EQ(window->ScaleHeight(), 5000);
}

TEST_F(ConsoleViewer, PrintButtonAsksTheFormThenPrintsWithThePrintDialog) {
  // i: the form's handler lets the viewer print: the print dialog takes the
  // virtual printer and one copy of all pages; Enter closes.
  Start("i\n\n\n\n\n");
  int raised = 0;
  viewer->OnPrintButtonClicked([&](bool& useDefault) {
    ++raised;
    // The handler is given useDefault as true, and leaving it true lets the viewer go on to the
    // print dialog.
    EXPECT_TRUE(useDefault);
  });
  window->Show(kModal);
  EXPECT_EQ(raised, 1);
  const auto printed = report->Printed();
  ASSERT_EQ(printed.size(), 1u) << rig->Output();
  EXPECT_EQ(testing::PdfPages(printed[0]), 2);
  EXPECT_TRUE(rig->Shows("[Enter] fechar  [1-2] página  [i] imprimir  [e] exportar PDF: == Imprimir =="));
  EXPECT_EQ(events.back(), "Unload");
}

TEST_F(ConsoleViewer, PrintButtonStoppedByTheFormOrDisabled) {
  Start("i\n\n");
  // Setting useDefault to false stops the print, so the Enter after i only closes the viewer.
  viewer->OnPrintButtonClicked([](bool& useDefault) { useDefault = false; });
  window->Show(kModal);
  EXPECT_TRUE(report->Printed().empty());

  Start("i\n\n");
  viewer->EnablePrintButton(false);
  viewer->EnableExportButton(false);
  window->Show(kModal);
  EXPECT_TRUE(report->Printed().empty());
  // With both buttons disabled, the menu drops [i] and [e], and i is refused as an invalid option.
  EXPECT_TRUE(rig->Shows("[Enter] fechar  [1-2] página: Opção inválida: i\n"));
}

TEST_F(ConsoleViewer, ExportButtonWritesAPdfAndLeavesTheReportsExportSettings) {
  // The process id in the file name keeps test runs that happen at the same time from writing the
  // same file.
  const std::string target = std::string("/tmp/") + "tarvonel-console-export-" + std::to_string(::getpid()) + ".pdf";
  // The input chooses export, gives the target path, then closes with Enter.
  Start("e\n" + target + "\n\n");
  auto options = mapa->ExportOptions();
  options->DiskFileName("/algures/mapa.xls");
  options->FormatType(crexport::kFormatExcel10);
  window->Show(kModal);
  EXPECT_EQ(testing::PdfPages(target), 2) << rig->Output();
  EXPECT_EQ(options->DiskFileName(), "/algures/mapa.xls");
  EXPECT_EQ(options->FormatType(), crexport::kFormatExcel10);
  std::remove(target.c_str());
}

TEST_F(ConsoleViewer, AFailingPrintIsReportedAndTheViewerStaysOpen) {
  Start("i\n\n");
  // The error raised in the handler is printed with its number and message. The viewer's menu then
  // comes back, and the last Enter closes it.
  viewer->OnPrintButtonClicked([](bool&) { Raise(err::kPathFileAccess, "Sem papel", "teste"); });
  window->Show(kModal);
  EXPECT_TRUE(rig->Shows("Erro 75 (Sem papel)\n[Enter] fechar"));
}

TEST_F(ConsoleViewer, OptionsAndMethodsById) {
  Start("", false);
  viewer->Put(Member(viewerid::kDisplayGroupTree), Variant(false));
  EXPECT_FALSE(viewer->Get(Member(viewerid::kDisplayGroupTree)).AsBool());
  viewer->Put(Member(viewerid::kEnablePrintButton), Variant(false));
  EXPECT_FALSE(viewer->EnablePrintButton());  // one option under two names
  // Gives the error number that `f` throws, or 0 when it returns normally.
  auto errorOf = [](auto f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(errorOf([&] { viewer->Get(Member(999)); }), err::kMemberNotSupported);
  EXPECT_EQ(errorOf([&] { viewer->Put(Member("Qualquer"), Variant(true)); }), err::kMemberNotSupported);
  EXPECT_EQ(errorOf([&] { viewer->Zoom(500); }), err::kInvalidPropertyValue);
  EXPECT_EQ(errorOf([&] { window->Viewer("Visu_99"); }), err::kMemberNotSupported);
  auto other = window->Viewer("Visu_85");
  // Visu_85 never got a report source, so both viewing and printing through it fail with
  // kObjectNotSet.
  EXPECT_EQ(errorOf([&] { other->ViewReport(); }), err::kObjectNotSet);
  EXPECT_EQ(errorOf([&] { other->Call(Member(viewerid::kPrintReport)); }), err::kObjectNotSet);

  // PrintReport prints on the report's printer without a dialog.
  viewer->Call(Member(viewerid::kPrintReport));
  EXPECT_EQ(report->Printed().size(), 1u);
  EXPECT_FALSE(rig->Shows("== Imprimir =="));
}

TEST(ConsoleViewerToolkit, AViewerClassItDoesNotKnowCannotBeCreated) {
  Rig rig;
  // The empty folder, the renderer that returns no images and the open callback are never used,
  // because creating the window already fails.
  ConsoleViewerToolkit toolkit(rig.console, "", [](CrReport&) { return PageImages{}; },
                               [](const std::string&) {});
  ViewerFormDesign d = Design();
  d.viewers[1].className = "CRViewer9";
  try {
    toolkit.CreateViewerWindow(d);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kCannotCreateObject);
  }
}

}  // namespace
}  // namespace tarvonel::console
