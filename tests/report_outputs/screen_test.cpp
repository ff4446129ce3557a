// The screen preview: viewer by runtime generation, the wait for the viewer,
// buttons, caption, modal and modeless show, errors.
#include "report_outputs/outputs_fixture.h"

namespace tarvonel::testing {
namespace {

// Fixture with a loaded viewer form that the job uses, and a caller form with its own caption and
// icon. The log is cleared last, so Only() in each test sees just the preview's calls and not the
// load or setup calls.
class ScreenTest : public OutputsTest {
 public:
  ScreenTest() {
    form = std::make_shared<frmDocCrystal>(platform);
    form->Caption("Etiqueta Cliente");  // the caller's caption; loads the form
    job->JanelaVisualizador(form);
    pai = std::make_shared<FakeForm>(log, "frmVendas");
    pai->caption = "Vendas 2024";
    pai->icon = std::make_shared<Object>();
    job->FormPai(pai);
    log.Clear();
  }
  // The flag is passed by reference, and no test reads its value after the call.
  bool Preview() {
    bool pedidosEcran = false;
    return job->VisualizarEcran(pedidosEcran);
  }
  // Returns the most recently created viewer window. After an Unload and a fresh load, that is the
  // new window, not the first one.
  std::shared_ptr<FakeViewerWindow> Window() { return viewers.Last(); }
  std::shared_ptr<FakeReportViewer> Visu(const char* name) { return viewers.LastViewer(name); }

  std::shared_ptr<frmDocCrystal> form;
  std::shared_ptr<FakeForm> pai;
};

// The whileModal hook runs while the modal Show is still blocking. It records whether the window
// was visible and whether the last trace was the one written just before showing, both before
// Preview returns.
TEST_F(ScreenTest, ModalPreviewStepsInOrder) {
  job->JanelaModal(true);
  report->reportTitle = "Vendas do mês";
  // IsBusy answers busy twice and then not busy. That gives three IsBusy reads with a DoEvents
  // after each of the first two, as the expected calls show.
  Visu("Visu_10")->busyReads = 2;
  bool shownWhileCallRuns = false;
  Window()->whileModal = [&](FakeViewerWindow& w) {
    shownWhileCallRuns = w.visible && Traces().back() == "instanciar form de visualização";
  };
  EXPECT_TRUE(Preview());
  EXPECT_TRUE(shownWhileCallRuns);
  EXPECT_EQ(Only({"Trace:", "frmDocCrystal.", "Visu_10.", "DoEvents"}),
            (Calls{"Trace:Inicio da visualização no ecran", "Trace:Visualizar no ecran",
                   "Trace:Inicio de atribuição de parametros recebidos",
                   "Trace:Fim de atribuição de parametros recebidos",
                   "Trace:instanciar form de visualização", "frmDocCrystal.Hide()",
                   "Visu_10.ReportSource=Report", "Visu_10.ViewReport()", "Visu_10.Refresh()",
                   // the wait lets window events run
                   "Visu_10.IsBusy", "DoEvents", "Visu_10.IsBusy", "DoEvents", "Visu_10.IsBusy",
                   "Visu_10.Zoom(1)", "Visu_10.Visible=True",
                   "frmDocCrystal.Caption=Vendas do mês", "Visu_10.EnablePrintButton=True",
                   "Visu_10.EnableExportButton=True", "frmDocCrystal.Show(1,)",
                   "Visu_10.Move(0,0,15555,7245)",
                   "frmDocCrystal.ClosedByUser", "Trace:fim de preparação do ecran"}));
  EXPECT_EQ(Visu("Visu_10")->reportSource, report);
  EXPECT_FALSE(form->Loaded());  // unloaded after the user closed it
  EXPECT_TRUE(messages.shown.empty());
}

// Version 0 shows Visu_10 and makes the form's Eu the job, and version 1 shows Visu_85. Version 2
// shows neither viewer, yet the window is still shown and Preview still returns true.
TEST_F(ScreenTest, RuntimeGenerationChoosesTheViewer) {
  struct Case {
    int32_t versao;
    bool visu10, visu85, eu;
  } cases[] = {{0, true, false, true}, {1, false, true, false}, {2, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    form->Unload();  // each case on a freshly loaded form
    job->VersaoCRYSTAL(c.versao);
    log.Clear();
    EXPECT_TRUE(Preview());  // modeless: the form stays open
    EXPECT_EQ(Visu("Visu_10")->visible, c.visu10);
    EXPECT_EQ(Visu("Visu_85")->visible, c.visu85);
    EXPECT_EQ(Visu("Visu_10")->reportSource != nullptr, c.visu10);
    EXPECT_EQ(Visu("Visu_85")->reportSource != nullptr, c.visu85);
    // Only the version 0 case expects the form's Eu to be the job.
    EXPECT_EQ(form->Eu == job, c.eu);
    EXPECT_TRUE(Window()->visible);
    EXPECT_EQ(Traces().back(), "fim de preparação do ecran");
  }
  EXPECT_TRUE(messages.shown.empty());
}

// With either version, only Visu_10's print and export buttons follow the negated flag.
TEST_F(ScreenTest, NaoPermiteImprimirReachesOnlyTheVersion10Viewer) {
  for (int32_t versao : {0, 1}) {
    for (bool nao : {true, false}) {
      SCOPED_TRACE(std::to_string(versao) + (nao ? "/nao" : "/permite"));
      form->Unload();
      job->VersaoCRYSTAL(versao);
      job->NaoPermiteImprimir(nao);
      ASSERT_TRUE(Preview());
      EXPECT_EQ(Visu("Visu_10")->EnablePrintButton(), !nao);
      EXPECT_EQ(Visu("Visu_10")->EnableExportButton(), !nao);
      // The version 8.5 viewer keeps what its load gave it.
      EXPECT_TRUE(Visu("Visu_85")->EnablePrintButton());
      EXPECT_TRUE(Visu("Visu_85")->EnableExportButton());
    }
  }
}

// A modal preview takes the report title unless it is empty or all spaces, in which case the
// caller's caption stays. A modeless preview ends with "Mapa:" plus the caller form's caption,
// whatever the title.
TEST_F(ScreenTest, CaptionRules) {
  struct Case {
    bool modal;
    const char* title;
    const char* caption;
  } cases[] = {
      {true, "", "Etiqueta Cliente"},
      {true, "   ", "Etiqueta Cliente"},
      {true, " Vendas ", " Vendas "},  // untrimmed
      {false, "", "Mapa:Vendas 2024"},
      {false, "Vendas", "Mapa:Vendas 2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.modal ? "modal/" : "modeless/") + c.title);
    form->Unload();
    // Reloads the form with the caller's caption, because the previous case changed it.
    form->Caption("Etiqueta Cliente");
    job->JanelaModal(c.modal);
    report->reportTitle = c.title;
    std::string seen;
    // The modal caption is read during Show, because the form is unloaded once the user closes it.
    // The modeless caption is read after the call returns.
    Window()->whileModal = [&](FakeViewerWindow& w) { seen = w.caption; };
    ASSERT_TRUE(Preview());
    EXPECT_EQ(c.modal ? seen : Window()->caption, c.caption);
  }
}

// The call order shows the title caption set first and then replaced by the caption built from the
// caller form.
TEST_F(ScreenTest, ModelessPreviewTakesTheCallersIconAndHasNoBorder) {
  report->reportTitle = "Vendas";
  EXPECT_TRUE(Preview());
  EXPECT_EQ(Only({"frmDocCrystal."}),
            (Calls{"frmDocCrystal.Hide()", "frmDocCrystal.Caption=Vendas",
                   "frmDocCrystal.Icon=Object", "frmDocCrystal.Caption=Mapa:Vendas 2024",
                   "frmDocCrystal.BorderStyle=0", "frmDocCrystal.Show(0,)"}));
  EXPECT_EQ(Window()->icon, pai->icon);
  EXPECT_TRUE(form->Loaded());
  EXPECT_EQ(form->Eu, job);  // the print button still reaches the job
}

// After the caller drops its pointers, the open modeless window alone keeps the job and the form
// alive. Closing the window releases both.
TEST_F(ScreenTest, ModelessPreviewOutlivesTheCallAndGoesWhenClosed) {
  std::weak_ptr<OutputsJob> weakJob = job;
  std::weak_ptr<frmDocCrystal> weakForm = form;
  EXPECT_TRUE(Preview());
  // The caller lets go of both; the open preview keeps them.
  job.reset();
  form.reset();
  auto window = viewers.Last();
  ASSERT_FALSE(weakJob.expired());
  // The form still reaches the job, and the job still holds the report.
  EXPECT_EQ(weakForm.lock()->Eu->m_Mapa, report);
  window->CloseByUser();
  EXPECT_TRUE(weakJob.expired());
  EXPECT_TRUE(weakForm.expired());
}

// Each failure shows exactly one message naming the function, returns false, and stops before the
// closing trace.
TEST_F(ScreenTest, ErrorsEndThePreviewWithFalse) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int32_t number;
  } cases[] = {
      {"no viewer form", [&] { job->JanelaVisualizador(nullptr); }, err::kObjectNotSet},
      {"not a viewer form", [&] { job->JanelaVisualizador(pai); }, err::kTypeMismatch},
      {"no FormPai", [&] { job->FormPai(nullptr); }, err::kObjectNotSet},
      {"viewer fails", [&] { Visu("Visu_10")->failures.Fail("ViewReport", err::kObjectNotSet); },
       err::kObjectNotSet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    messages.shown.clear();
    c.arrange();
    EXPECT_FALSE(Preview());
    EXPECT_EQ(messages.shown,
              Calls{EngineMessage(c.number, "Na função VisualizarEcran do modCrystal")});
    EXPECT_NE(Traces().back(), "fim de preparação do ecran");
    // Restores the fixture after each case, so the next case fails only through its own arrange
    // step.
    job->JanelaVisualizador(form);
    job->FormPai(pai);
    Visu("Visu_10")->failures = {};
  }
}

// The viewer stays busy until the third DoEvents clears the count. That gives three busy reads,
// each followed by DoEvents, then a fourth read that ends the wait.
TEST_F(ScreenTest, WindowCodeRunsDuringTheWait) {
  auto visu = Visu("Visu_10");
  visu->busyReads = 1000;
  // The loading ends once window events have run three times.
  forms.onDoEvents = [&](int call) {
    if (call == 3) visu->busyReads = 0;
  };
  EXPECT_TRUE(Preview());
  EXPECT_EQ(forms.calls, 3);
  EXPECT_EQ(log.Count("Visu_10.IsBusy"), 4u);
}

}  // namespace
}  // namespace tarvonel::testing
