// The caller's windows with the real report job: the destination choice of
// EscolheDestino and the prompt window that the job's builder fills and its
// parameter assignment reads.
#include <gtest/gtest.h>

#include "backends/console/caller_windows.h"
#include "backends/console/message_boxes.h"
#include "console_fixture.h"
#include "core/clock.h"
#include "core/convert.h"
#include "platform/platform.h"
#include "report/crystal_report_main.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"

namespace tarvonel::console {
namespace {

using testing::Rig;

// Exposes the protected window, parameter-assignment and row-building members of
// CrystalReportMain, so the tests can hand the job a window and report directly and call its
// builder and reader without going through a full report run.
class Job : public CrystalReportMain {
 public:
  using CrystalReportMain::CrystalReportMain;
  using CrystalReportMain::m_Janela;
  using CrystalReportMain::pAtribuirParametros;
  using CrystalReportMain::pCriaCamposEcran;
};

// The job on a console: its messages and its window events go there too.
struct JobOnConsole {
  // The body runs only after every member is built. The platform's pointers therefore already
  // address the console-backed services when the job is created from it.
  explicit JobOnConsole(Rig& rig) : messages(rig.console), forms(rig.console) {
    platform.messages = &messages;
    platform.forms = &forms;
    platform.regional = &regional;
    platform.clock = &clock;
    job = std::make_shared<Job>(platform);
  }
  Regional regional = Regional::Portuguese();
  // Fixed at 17 May 2024, which is why the date rows propose 17-05-2024 as today.
  FixedClock clock{MakeDate(2024, 5, 17, 10, 30, 0)};
  ConsoleMessageBoxes messages;
  ConsoleForms forms;
  Platform platform;
  std::shared_ptr<Job> job;
};

// Starts at -1 so that an out-parameter that EscolheDestino never wrote would show up as -1 in an
// expectation.
struct Escolha {
  int16_t destino = -1;
  int16_t vias = -1;
};

// EscolheDestino writes the destination and copies through its reference arguments. "Listagem de
// Vendas" is the title shown above the copies question.
Escolha Escolher(JobOnConsole& on, int16_t viasPropostas = 2) {
  Escolha e;
  on.job->EscolheDestino(viasPropostas, e.destino, e.vias, "Listagem de Vendas");
  return e;
}

TEST(DestinationWindow, TheUserPicksCopiesAndADestination) {
  struct Case {
    const char* input;
    int16_t destino, vias;
  } cases[] = {
      {"3\n3\n", 3, 3},         // three copies to PDF
      {"\n\n", 1, 2},           // the proposal, to the screen
      {"2x\n0\n4\n5\n", 5, 4},  // copies must be a whole number from 1
      {"\nc\n", 0, 2},          // cancelled: no output
      {"\n\x1b\n", 0, 2},       // closed
      {"", 0, 2},               // input closed: decided for no output, no endless wait
  };
  // Each case gets a fresh rig and job, so leftover input or a window loaded by one case cannot
  // reach the next.
  for (const Case& c : cases) {
    Rig rig(c.input);
    JobOnConsole on(rig);
    auto window = MakeDestinationWindow(rig.console);
    // The destination window must be given to the job before EscolheDestino, which shows it.
    on.job->JanelaParametros(window);
    const Escolha e = Escolher(on);
    EXPECT_EQ(e.destino, c.destino) << c.input;
    EXPECT_EQ(e.vias, c.vias) << c.input;
    EXPECT_FALSE(window->Loaded()) << c.input;  // the job unloads it
  }
}

// The input "3\n4\n\n\n" answers both runs in turn. The first run takes 3 copies and destination
// 4. In the second run both Enters keep what is proposed: 1 copy and destination 1.
TEST(DestinationWindow, ShowsTheTitleAndTheProposalAndStartsAfreshEachTime) {
  Rig rig("3\n4\n\n\n");
  JobOnConsole on(rig);
  auto window = MakeDestinationWindow(rig.console);
  on.job->JanelaParametros(window);
  Escolha first = Escolher(on, 2);
  Escolha second = Escolher(on, 1);
  EXPECT_EQ(first.destino, 4);
  EXPECT_EQ(first.vias, 3);
  // Unloaded by the first run: the second starts undecided again.
  EXPECT_EQ(second.destino, 1);
  EXPECT_EQ(second.vias, 1);
  // The proposed copies appear in brackets; Enter keeps them.
  EXPECT_TRUE(rig.Shows("== Listagem de Vendas ==\nNúmero de vias [2]: "));
  EXPECT_TRUE(rig.Shows("1) Ecrã  2) Impressora  3) PDF  4) E-mail  5) Excel  6) Cancelar"));
}

// A destination outside the menu (9) or zero copies gives destination 0. The copies then stay at
// the proposal of 2.
TEST(DestinationWindow, WithoutTerminalTheAnswersGivenInAdvance) {
  struct Case {
    std::optional<int16_t> destination, copies;
    int16_t destino, vias;
  } cases[] = {
      {5, 3, 5, 3},
      {{}, {}, 1, 2},    // the default button and the proposed copies
      {0, {}, 0, 2},
      {9, {}, 0, 2},     // no such destination: nothing is output
      {2, 0, 0, 2},      // no such number of copies
  };
  for (const Case& c : cases) {
    ConsoleAnswers a;
    a.destination = c.destination;
    a.copies = c.copies;
    Rig rig("", false, a);
    JobOnConsole on(rig);
    on.job->JanelaParametros(MakeDestinationWindow(rig.console));
    const Escolha e = Escolher(on);
    EXPECT_EQ(e.destino, c.destino) << rig.Output();
    EXPECT_EQ(e.vias, c.vias) << rig.Output();
  }
}

// --- The prompt window -----------------------------------------------------------------

class PromptWindow : public ::testing::Test {
 protected:
  // The rig must outlive the job that refers to its console. `rig` is declared before `on`, so
  // `on` is destroyed first.
  void SetUpRig(std::string input, bool interactive = true, ConsoleAnswers answers = {}) {
    rig = std::make_unique<Rig>(std::move(input), interactive, std::move(answers));
    on = std::make_unique<JobOnConsole>(*rig);
    report = runtime.NewReport("Vendas");
    // Builds one parameter on the fake report, with its type, its list of default values and
    // whether it takes several values.
    auto add = [&](const char* prompt, int16_t type, std::vector<Variant> defaults = {}, bool multiple = false) {
      auto p = report->AddParameter(prompt, type);
      p->defaults = std::move(defaults);
      p->multipleValues = multiple;
      return p;
    };
    dataFinal = add("02Data final", crvalue::kDate);
    dataInicial = add("01Data inicial", crvalue::kDate);
    cliente = add("03Cliente", crvalue::kString);
    anulados = add("04Incluir anulados", crvalue::kBoolean);
    loja = add("05Loja", crvalue::kString, {Variant("Braga"), Variant("Lisboa"), Variant("Porto")});
    zonas = add("06Zonas", crvalue::kString, {Variant("Norte"), Variant("Centro"), Variant("Sul")}, true);

    window = MakePromptWindow(
        rig->console,
        {{"botao_ecran",
          [this](Form& w) {
            pressed.push_back("Ecrã");
            // As the caller's own code does: the job reads the rows.
            auto job = std::dynamic_pointer_cast<Job>(w.Get("Mapa").AsObject());
            ASSERT_NE(job, nullptr);
            job->pAtribuirParametros();
          }},
         {"Botao_pdf",
          [this](Form& w) {
            pressed.push_back("PDF");
            auto campos = w.GetControlArray("txtCampo");
            if (campos->Exists(3)) clienteNoPdf = campos->Item(3)->Text();
          }}},
        &on->clock);
    // The window is given to the job first, and only then is the job stored on the window for the
    // handler to find.
    on->job->JanelaParametros(window);
    window->Put("Mapa", Variant(on->job));
  }
  // Must run after SetUpRig and after any in_Pedidos call, because pCriaCamposEcran builds the
  // rows from the report's parameters and the job's current state.
  void Build() {
    on->job->m_Mapa = report;
    on->job->m_Janela = window;
    on->job->pCriaCamposEcran();
  }

  tarvonel::testing::CallLog log;
  tarvonel::testing::FakeReportRuntime runtime{log};
  std::unique_ptr<Rig> rig;
  std::unique_ptr<JobOnConsole> on;
  std::shared_ptr<tarvonel::testing::FakeCrReport> report;
  std::shared_ptr<tarvonel::testing::FakeCrParameterField> dataFinal, dataInicial, cliente, anulados, loja, zonas;
  ConsoleWindowPtr window;
  std::vector<std::string> pressed;
  std::string clienteNoPdf;
};

// The input is answered row by row. "01-03-2024" sets the first date, Enter keeps today for the
// second date, then comes the client, "s" for yes, "3" for Porto, and "1,3" for Norte and Sul.
// Enter then presses Ecrã, and Esc closes the window.
TEST_F(PromptWindow, OneQuestionPerRowByKindAndTheButtonRunsWithTheValues) {
  SetUpRig("01-03-2024\n\nC0001\ns\n3\n1,3\n\n\x1b\n");
  Build();
  window->Show(kModeless);

  EXPECT_EQ(pressed, std::vector<std::string>{"Ecrã"});
  EXPECT_EQ(dataInicial->current, std::vector<Variant>{Variant(MakeDate(2024, 3, 1))});
  EXPECT_EQ(dataFinal->current, std::vector<Variant>{Variant(MakeDate(2024, 5, 17))});  // today, kept
  EXPECT_EQ(cliente->current, std::vector<Variant>{Variant("C0001")});
  EXPECT_EQ(anulados->current, std::vector<Variant>{Variant(true)});
  EXPECT_EQ(loja->current, std::vector<Variant>{Variant("Porto")});
  EXPECT_EQ(zonas->current, (std::vector<Variant>{Variant("Norte"), Variant("Sul")}));

  // Prompts are written without line ends, so every question follows straight on from the previous
  // one.
  const std::string expected =
      "Data inicial [17-05-2024]: Data final [17-05-2024]: Cliente []: Incluir anulados (s/n) [não]: "
      "Loja:\n  * 1) Braga\n    2) Lisboa\n    3) Porto\nLoja [Enter = 1, número = outra]: "
      "Zonas:\n[ ] 1) Norte\n[ ] 2) Centro\n[ ] 3) Sul\n"
      "Zonas [números separados por vírgulas; Enter mantém]: "
      "Botões: 1) Ecrã  2) PDF  3) Sair\nBotão [Enter = Ecrã, c = Sair]: ";
  EXPECT_TRUE(rig->Shows(expected)) << rig->Output();
  // Still shown after its button: asked again until closed.
  EXPECT_FALSE(window->Loaded());
}

// With the dates fixed and the client hidden, only four questions are asked: Enter keeps the check
// box, "2" picks Lisboa, Enter keeps the zones, and "2" presses PDF.
TEST_F(PromptWindow, ValuesFromInPedidosAreShownNotAsked) {
  SetUpRig("\n2\n\n2\n");
  on->job->in_Pedidos("x|y|C0002");
  Build();
  window->Show(kModeless);
  // The text row holding its in_Pedidos value is hidden; dates are fixed.
  EXPECT_TRUE(rig->Shows("Data inicial: 17-05-2024 (fixo)\nData final: 17-05-2024 (fixo)\nIncluir anulados"));
  EXPECT_FALSE(rig->Shows("Cliente"));
  EXPECT_EQ(clienteNoPdf, "C0002");
  EXPECT_EQ(pressed, std::vector<std::string>{"PDF"});
}

// Answers are matched by row label ("Data inicial"), by row number ("3" is Cliente) or by label in
// another case ("loja"). List values also match regardless of case, and several values are joined
// with "|".
TEST_F(PromptWindow, WithoutTerminalRowsTakeAnswersByLabelOrRowAndTheButtonGiven) {
  ConsoleAnswers a;
  a.values = {{"Data inicial", "01-02-2024"}, {"3", "C0003"}, {"Zonas", "Centro|Sul"}, {"loja", "lisboa"}};
  a.button = "Ecrã";
  SetUpRig("", false, a);
  Build();
  window->Show(kModeless);
  EXPECT_EQ(pressed, std::vector<std::string>{"Ecrã"});
  EXPECT_EQ(dataInicial->current, std::vector<Variant>{Variant(MakeDate(2024, 2, 1))});
  EXPECT_EQ(cliente->current, std::vector<Variant>{Variant("C0003")});
  EXPECT_EQ(loja->current, std::vector<Variant>{Variant("Lisboa")});
  EXPECT_EQ(zonas->current, (std::vector<Variant>{Variant("Centro"), Variant("Sul")}));
  EXPECT_FALSE(window->Loaded());  // closed after its one button: a script ends
}

// Six Enters keep the six rows. "Sair" is then typed by its caption rather than its number.
TEST_F(PromptWindow, ButtonsWithoutHandlerAreNotOffered) {
  SetUpRig("\n\n\n\n\n\nSair\n");
  Build();
  window->Show(kModeless);
  EXPECT_FALSE(rig->Shows("Impressora"));
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(window->Loaded());  // Sair unloads it
}

}  // namespace
}  // namespace tarvonel::console
