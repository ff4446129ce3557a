/*
 * Tests CrystalReportMain::EscolheDestino, which shows the caller's destination window and pumps
 * pending events until the window's own code changes Destino from -100. It then returns the chosen
 * destination and the number of copies and unloads the window. The fixture builds that window from
 * FakeForm controls and gives it to the job as its parameters window. Each test scripts what
 * happens during the wait through forms.onDoEvents, which receives the running count of pumps.
 * Most checks read the shared CallLog, where the window's property writes, the pumps and the job's
 * traces land in one order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/error.h"
#include "report/job_fixture.h"

namespace tarvonel::testing {
namespace {

using Calls = std::vector<std::string>;

// The caller's destination window: a frame, a copies box and the Destino
// value that its own code sets.
class EscolheDestinoTest : public JobTest {
 public:
  // Destino -100 means no decision has been taken yet, so the job has to wait. FrameDestino's
  // height feeds the window height that the job sets later.
  EscolheDestinoTest() {
    janela->AddControl("FrameDestino")->height = 1500;
    janela->AddControl("NumeroVias");
    janela->SetProperty("Destino", Variant(int16_t{-100}));
    job->JanelaParametros(janela);
  }
  std::shared_ptr<FakeForm> janela = std::make_shared<FakeForm>(log, "frmDestino");
};

TEST_F(EscolheDestinoTest, WaitsUntilTheWindowSetsDestino) {
  // The user decides while the third batch of pending events is processed.
  forms.onDoEvents = [this](int call) {
    // The decision arrives on the third pump. Until then every pump leaves Destino at -100.
    if (call == 3) {
      janela->properties["Destino"] = Variant(int16_t{2});
      janela->controls["NumeroVias"]->text = "4";
    }
  };
  int16_t destino = 0, vias = 0;
  // The first argument, 2, is the copies count that the job writes into NumeroVias before showing
  // the window. The value read back is 4 because the window changed the text.
  job->EscolheDestino(2, destino, vias);

  EXPECT_EQ(destino, 2);
  EXPECT_EQ(vias, 4);
  // The order matters. The window is sized to zero, filled and laid out, resized to 2040 and shown
  // modeless. The DoEvents and wait traces then interleave exactly as listed, and after the third
  // pump one more pump still runs before the unload.
  const Calls expected = {
      "Trace:Inicio EscolheDestino",
      "Trace:Criar Janela",
      "frmDestino.Caption=Escolha destino do Mapa",
      "frmDestino.Height=0",
      "NumeroVias.Text=2",
      "FrameDestino.Move(120,120)",
      "FrameDestino.Visible=Boolean:True",
      "frmDestino.Height=2040",
      "Trace:Mostrar Janela",
      "frmDestino.Show(0,)",
      "DoEvents",
      "Trace:A espera de decisão",
      "DoEvents",
      "DoEvents",
      "Trace:A espera de decisão",
      "DoEvents",
      "Trace:Retirar Janela",
      "frmDestino.Unload()",
      "Trace:Terminar",
  };
  EXPECT_EQ(log.Calls(), expected);
  // After a normal end the job no longer holds the window.
  EXPECT_EQ(job->m_Janela, nullptr);
}

TEST_F(EscolheDestinoTest, DecisionAlreadyTakenSkipsTheWait) {
  // A Destino already set before the call should end the wait before any pump runs.
  janela->properties["Destino"] = Variant(int16_t{3});
  int16_t destino = 0, vias = 0;
  // The fourth argument replaces the default caption.
  job->EscolheDestino(-5, destino, vias, "Etiquetas");
  EXPECT_EQ(destino, 3);
  // The copies count comes back as passed, because nothing changed NumeroVias.
  EXPECT_EQ(vias, -5);
  EXPECT_EQ(forms.calls, 0);
  EXPECT_TRUE(log.Has("frmDestino.Caption=Etiquetas"));
  EXPECT_TRUE(log.Has("frmDestino.Unload()"));
}

TEST_F(EscolheDestinoTest, ErrorsPassToTheCallerAndLeaveTheWindowLoaded) {
  struct Case {
    const char* name;
    // Each case prepares the shared fixture before the common call. Because the cases run in
    // sequence, each one resets Destino and onDoEvents itself.
    std::function<void(EscolheDestinoTest&)> arrange;
    int32_t number;
  } cases[] = {
      {"copies text not a number",
       [](EscolheDestinoTest& t) {
         t.forms.onDoEvents = [&t](int) {
           t.janela->properties["Destino"] = Variant(int16_t{1});
           t.janela->controls["NumeroVias"]->text = "2x";
         };
       },
       err::kTypeMismatch},
      // Window code run inside the wait drops the job's window.
      {"QueroSair during the wait",
       [](EscolheDestinoTest& t) {
         t.janela->properties["Destino"] = Variant(int16_t{-100});
         t.forms.onDoEvents = [&t](int) { t.job->QueroSair(); };
       },
       err::kObjectNotSet},
      // Window code unloads the window during the wait: reading it again
      // would load its design, Destino -100 among it, and wait forever.
      {"window unloaded during the wait",
       [](EscolheDestinoTest& t) {
         t.janela->properties["Destino"] = Variant(int16_t{-100});
         t.forms.onDoEvents = [&t](int call) {
           if (call == 2) {
             t.janela->Unload();
             // After the unload, Destino goes back to -100, as a fresh load of the window's design
             // would leave it.
             t.janela->properties["Destino"] = Variant(int16_t{-100});
           }
           // Guard: if the job kept waiting, this exception ends the test instead of looping
           // forever.
           if (call > 50) throw std::runtime_error("the wait did not end");
         };
       },
       err::kObjectUnloaded},
      {"window without FrameDestino",
       [](EscolheDestinoTest& t) {
         t.janela->properties["Destino"] = Variant(int16_t{-100});
         t.forms.onDoEvents = nullptr;
         t.janela->controls.erase("FrameDestino");
       },
       err::kMemberNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the pump counter start clean for each case. The window object itself stays
    // shared between cases.
    log.Clear();
    forms.calls = 0;
    c.arrange(*this);
    int16_t destino = 0, vias = 0;
    try {
      job->EscolheDestino(1, destino, vias);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.number);
    }
    // Each error propagates to the caller before the final trace, and the job shows no message box
    // of its own.
    EXPECT_FALSE(log.Has("Trace:Terminar"));
    EXPECT_TRUE(messages.shown.empty());
    // The unloaded case must stop at the second pump. The window is then marked loaded again so
    // the next case starts from a loaded window.
    if (c.number == err::kObjectUnloaded) {
      EXPECT_EQ(forms.calls, 2);
      janela->loaded = true;
      continue;
    }
    // On every other error the job leaves the window loaded instead of unloading it.
    EXPECT_FALSE(log.Has("frmDestino.Unload()"));
    EXPECT_TRUE(janela->loaded);
  }
}

}  // namespace
}  // namespace tarvonel::testing
