// frmDocCrystal: load, resize, the print buttons, unload and reload.
#include "report_outputs/outputs_fixture.h"

namespace tarvonel::testing {
namespace {

// The default printer's three values appear in the SelectPrinter call. The form is created
// unloaded.
class ViewerFormTest : public OutputsTest {
 public:
  ViewerFormTest() {
    printers.defaultPrinter = {"Escritório", "cups", "ipp://escritorio"};
    form = std::make_shared<frmDocCrystal>(platform);
  }
  std::shared_ptr<frmDocCrystal> form;
};

// Setting the caption is the first use, so it creates exactly one window. The expected log is:
// window creation, then for each viewer in design order the same 18 option settings followed by
// Visible=False, then the caption.
TEST_F(ViewerFormTest, FirstUseBuildsTheDesignAndSetsBothViewersOptionsInOrder) {
  EXPECT_FALSE(form->Loaded());
  EXPECT_TRUE(viewers.windows.empty());
  form->Caption("Etiqueta Cliente");
  ASSERT_EQ(viewers.windows.size(), 1u);

  const ViewerFormDesign& d = viewers.lastDesign;
  EXPECT_EQ(d.name, "frmDocCrystal");
  EXPECT_EQ(d.borderStyle, 2);
  EXPECT_EQ(std::make_pair(d.clientWidth, d.clientHeight), std::make_pair(15555, 7245));
  ASSERT_EQ(d.viewers.size(), 2u);
  EXPECT_EQ(d.viewers[0].name, "Visu_10");
  EXPECT_EQ(d.viewers[0].className, kViewerClass10);
  EXPECT_EQ(d.viewers[1].name, "Visu_85");
  EXPECT_EQ(d.viewers[1].className, kViewerClass85);
  EXPECT_EQ(d.viewers[1].tabIndex, 1);

  Calls expected{"CreateViewerWindow(frmDocCrystal)"};
  // Compared as given and in this order, once for each viewer.
  const std::pair<int, const char*> table[] = {
      {343, "True"},  {341, "True"},  {251, "False"}, {342, "False"}, {252, "True"},
      {258, "True"},  {262, "True"},  {365, "True"},  {254, "True"},  {364, "False"},
      {256, "True"},  {259, "True"},  {261, "False"}, {260, "True"},  {264, "False"},
      {255, "False"}, {340, "True"},  {257, "True"}};
  for (const char* visu : {"Visu_10", "Visu_85"}) {
    for (const auto& [id, value] : table)
      expected.push_back(std::string(visu) + ".#" + std::to_string(id) + "=Boolean:" + value);
    expected.push_back(std::string(visu) + ".Visible=False");
  }
  expected.push_back("frmDocCrystal.Caption=Etiqueta Cliente");
  EXPECT_EQ(log.Calls(), expected);
}

// Both Show and a resize move each viewer to cover the whole client area. The first move uses the
// design size 15555 by 7245.
TEST_F(ViewerFormTest, ViewersCoverTheClientAreaOnShowAndResize) {
  form->Show(kModeless);
  viewers.Last()->ResizeTo(9000, 4500);
  EXPECT_EQ(Only({"Visu_10.Move", "Visu_85.Move"}),
            (Calls{"Visu_10.Move(0,0,15555,7245)", "Visu_85.Move(0,0,15555,7245)",
                   "Visu_10.Move(0,0,9000,4500)", "Visu_85.Move(0,0,9000,4500)"}));
}

// A driver that trims to exactly "DISPLAY" sends Visu_10's print to the default printer, whatever
// PodeMudarImpressora says. Any other driver gets the report's setup and PrintOut when changing is
// allowed. Otherwise nothing is called and the press returns true, so the viewer prints itself.
TEST_F(ViewerFormTest, Version10PrintButton) {
  struct Case {
    const char* driver;
    bool podeMudar;
    bool useDefault;
    Calls calls;
  } cases[] = {
      // No printer of its own: the default printer, printed by the viewer
      // without its dialog.
      {"DISPLAY", false, false,
       {"Printers.Default()", "Report[Mapa].SelectPrinter(cups,Escritório,ipp://escritorio)",
        "Visu_10.#352()"}},
      {"  DISPLAY  ", true, false,
       {"Printers.Default()", "Report[Mapa].SelectPrinter(cups,Escritório,ipp://escritorio)",
        "Visu_10.#352()"}},
      // Exact case only.
      {"display", true, false, {"Report[Mapa].PrinterSetup(0)", "Report[Mapa].PrintOut(False)"}},
      {"winspool", true, false, {"Report[Mapa].PrinterSetup(0)", "Report[Mapa].PrintOut(False)"}},
      // The viewer prints in its own way.
      {"display", false, true, {}},
      {"winspool", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + (c.podeMudar ? "/pode" : "/nao"));
    job->PodeMudarImpressora(c.podeMudar);
    report->driver = c.driver;
    form->Eu = job;
    form->Visu_10();  // loads the form
    // Cleared after loading, so only the calls made by the press are compared.
    log.Clear();
    EXPECT_EQ(viewers.LastViewer("Visu_10")->PressPrintButton(), c.useDefault);
    EXPECT_EQ(Only({"Printers.", "Report[Mapa].SelectPrinter", "Report[Mapa].PrinterSetup",
                    "Report[Mapa].PrintOut", "Visu_10.#"}),
              c.calls);
  }
  EXPECT_TRUE(messages.shown.empty());
}

// Even with the "DISPLAY" driver that reroutes Visu_10, the Visu_85 press returns true and touches
// neither printers nor the report.
TEST_F(ViewerFormTest, Version85PrintButtonLetsTheViewerPrint) {
  form->Eu = job;
  report->driver = "DISPLAY";
  form->Visu_85();
  log.Clear();
  EXPECT_TRUE(viewers.LastViewer("Visu_85")->PressPrintButton());
  EXPECT_EQ(Only({"Printers.", "Report[Mapa]."}), Calls{});
}

// The first press fails because no job is set. The second fails inside PrinterSetup, so PrintOut
// never runs. Each failure shows its message and returns false.
TEST_F(ViewerFormTest, PrintButtonErrorIsReportedAndStopsTheViewersPrinting) {
  form->Visu_10();  // Eu never set
  EXPECT_FALSE(viewers.LastViewer("Visu_10")->PressPrintButton());
  form->Eu = job;
  report->driver = "winspool";
  job->PodeMudarImpressora(true);
  report->failures.Fail("PrinterSetup", 20545, "Pedido cancelado pelo utilizador");
  EXPECT_FALSE(viewers.LastViewer("Visu_10")->PressPrintButton());
  EXPECT_FALSE(log.Has("Report[Mapa].PrintOut(False)"));
  EXPECT_EQ(messages.shown,
            (Calls{EngineMessage(err::kObjectNotSet,
                                 "Na função Visu_10_PrintButtonClicked do frmDocCrystal"),
                   EngineMessage(20545, "Pedido cancelado pelo utilizador",
                                 "Na função Visu_10_PrintButtonClicked do frmDocCrystal")}));
}

// Unload marks the window unloaded and clears Eu, and a second Unload logs nothing. The next use
// builds a second window and sets the viewer options again. The old window's print press returns
// true with no message, and its resize moves nothing.
TEST_F(ViewerFormTest, UnloadClosesTheWindowAndTheNextUseLoadsAnew) {
  form->Eu = job;
  form->Show(kModeless);
  auto first = viewers.Last();
  form->Unload();
  EXPECT_FALSE(first->loaded);
  EXPECT_FALSE(form->Loaded());
  EXPECT_EQ(form->Eu, nullptr);
  form->Unload();  // already unloaded: nothing happens
  EXPECT_EQ(log.Count("frmDocCrystal.Unload()"), 1u);

  log.Clear();
  form->Caption("Outra");
  ASSERT_EQ(viewers.windows.size(), 2u);
  EXPECT_EQ(log.Calls().front(), "CreateViewerWindow(frmDocCrystal)");
  EXPECT_EQ(log.Count("Visu_10.#343=Boolean:True"), 1u);
  // The old window's events no longer reach the form.
  EXPECT_TRUE(first->FakeViewer("Visu_10")->PressPrintButton());
  first->ResizeTo(100, 100);
  EXPECT_EQ(viewers.windows.size(), 2u);
  EXPECT_FALSE(log.Has("Visu_10.Move(0,0,100,100)"));
  EXPECT_TRUE(messages.shown.empty());
}

// With no viewer toolkit, the first use raises kCannotCreateObject and the form stays unloaded.
TEST_F(ViewerFormTest, MissingToolkitFailsTheFirstUse) {
  platform.viewers = nullptr;
  auto bare = std::make_shared<frmDocCrystal>(platform);
  try {
    bare->Hide();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kCannotCreateObject);
  }
  EXPECT_FALSE(bare->Loaded());
}

}  // namespace
}  // namespace tarvonel::testing
