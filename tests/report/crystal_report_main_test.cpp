/*
 * Tests the report job from crystal_report_main: ExecutaMapa, ExecutaMapa_Recordset, AbrirMapa,
 * CriarFicheioTTX and the property setters, on the JobTest fixture, which provides the job, a fake
 * runtime, a fake file listing, a clock, message boxes and a CallLog. A normal run checks that the
 * template exists, creates the runtime for the selected version, opens the report, looks for a
 * parameter file beside it, and sets each table's connection properties. It then hands over to the
 * output picked by the destination code and releases the runtime; tests compare the logged calls
 * and traces with that sequence. A failing step shows a message in the engine's error format and
 * makes the run answer true, and some paths leave the runtime held by the job until the next start
 * or the job's destruction.
 */
#include "report/crystal_report_main.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "report/engine_messages.h"
#include "report/job_fixture.h"

namespace tarvonel::testing {
namespace {

using Calls = std::vector<std::string>;

// Builds an Array with bounds lower..lower+n-1 holding each string, e.g. lower 1 and three values
// give indexes 1 to 3.
Array Parametros(int32_t lower, std::vector<std::string> values) {
  Array a(lower, lower + static_cast<int32_t>(values.size()) - 1);
  for (size_t i = 0; i < values.size(); ++i) a[lower + static_cast<int32_t>(i)] = Variant(values[i]);
  return a;
}

// The engine format is "Erro <number>", the description in parentheses, and then the location,
// separated by \r\n.
TEST(EngineMessagesTest, TextFollowsTheEngineConvention) {
  EXPECT_EQ(EngineErrorText(Error(91, "Objecto não definido", ""), "Na função X do modCrystal"),
            "Erro 91\r\n(Objecto não definido)\r\nNa função X do modCrystal");
}

TEST_F(JobTest, ExecutaMapaWithoutDestinationOpensLogsOnAndReleases) {
  runtime.report->AddTable("Clientes");
  job->in_Servidor("SRV1");
  job->In_NomeBaseDados("EMP");
  job->in_UserId("sa");
  job->in_Password("segredo");
  Array p = Parametros(0, {"", "C001"});

  // false means the run went through without an error; with no destination set, no output is
  // called.
  EXPECT_FALSE(job->ExecutaMapa(p));

  // The parameter file is looked for as the template's name with .txt, and every table gets all
  // five connection properties before TestConnectivity; the runtime is released last.
  const Calls expected = {
      "Trace:Verificar existência do mapa ->Etiqueta",
      "Dir(/mapas/Crpt_Etiq.rpt)",
      "Trace:Mapa Existe",
      "Create(CrystalRuntime.Application.10)",
      "Trace:Instancia runtime crystal reports versão 10",
      "Trace:Abrir Mapa",
      "App.OpenReport(/mapas/Crpt_Etiq.rpt)",
      "Dir(/mapas/Crpt_Etiq.txt)",
      "Trace:Ficheiro de parametros ->",
      "Trace:Inicio de atribuição da base de dados ao mapa",
      "Trace:Inicio de ligação das tabelas da base de dados as tabelas do mapa",
      "Table[Clientes].ConnectionProperties(Provider).Value=String:SQLOLEDB",
      "Table[Clientes].ConnectionProperties(Data Source).Value=String:SRV1",
      "Table[Clientes].ConnectionProperties(User ID).Value=String:sa",
      "Table[Clientes].ConnectionProperties(Password).Value=String:segredo",
      "Table[Clientes].ConnectionProperties(Initial Catalog).Value=String:EMP",
      "Table[Clientes].TestConnectivity()",
      "Trace:Fim de ligação das tabelas da base de dados as tabelas do mapa",
      "Trace:Atribuir a base de dados aos subreports",
      "Trace:Fim de atribuir a base de dados aos subreports",
      "App.Release(CrystalRuntime.Application.10)",
  };
  EXPECT_EQ(log.Calls(), expected);
  EXPECT_TRUE(messages.shown.empty());
  // Element 0 of the copy is always empty, whatever the caller put there; values are copied from
  // element 1 on.
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"", "C001"}));
  // The report outlives the runtime; the trace carries the local time.
  EXPECT_EQ(job->m_Mapa, runtime.report);
  EXPECT_EQ(traceTimes.front(), clock.Now());
}

// Each case breaks one step; the run must answer true, show exactly that step's message, skip the
// database binding and still release any runtime it created.
TEST_F(JobTest, ExecutaMapaFailuresBeforeTheOutput) {
  struct Case {
    const char* name;
    std::function<void(JobTest&)> arrange;
    std::string message;
    bool created, opened;
  } cases[] = {
      {"missing template", [](JobTest& t) { t.files.entries.clear(); },
       "A configuração indicada não existe!\r\nEtiqueta", false, false},
      {"empty path", [](JobTest& t) { t.job->in_Mapa(""); },
       "A configuração indicada não existe!\r\nEtiqueta", false, false},
      {"runtime not creatable", [](JobTest& t) { t.runtime.refuseCreate = true; },
       EngineMessage(429, "Na função pStartCrystal do modCrystal"), true, false},
      {"template not openable",
       [](JobTest& t) { t.runtime.applicationFailures.Fail("OpenReport", 5); },
       EngineMessage(5, "Na função pAbrirFicheiroMapa do modCrystal"), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobTest& t = *this;
    log.Clear();
    messages.shown.clear();
    // Restores what earlier cases removed: the template file, the path, and the runtime's
    // willingness to create and open.
    files.AddFile(kTemplate);
    job->in_Mapa(kTemplate);
    runtime.refuseCreate = false;
    runtime.applicationFailures = FakeFailures();
    c.arrange(t);
    Array p = Parametros(0, {""});

    EXPECT_TRUE(job->ExecutaMapa(p));
    EXPECT_EQ(messages.shown, Calls{c.message});
    EXPECT_EQ(log.Has("Create(CrystalRuntime.Application.10)"), c.created);
    EXPECT_EQ(log.Has("App.OpenReport(/mapas/Crpt_Etiq.rpt)"), c.opened);
    EXPECT_TRUE(log.Starting("Trace:Inicio de atribuição").empty());
    // A started runtime is released on the way out.
    EXPECT_TRUE(runtime.lastApplication.expired());
    if (c.opened) {
      // After a failed OpenReport the job keeps no report.
      EXPECT_EQ(job->m_Mapa, nullptr);
    }
  }
}

// The trace and the message end where the empty report name would go, and a wildcard path is not
// accepted as an existing template; the logged MsgBox carries style 16 and nothing after the bar.
TEST_F(JobTest, MissingTemplateMessageUsesTheCriticalIconAndNoTitle) {
  job->NomeDoMapa("");
  job->in_Mapa("/mapas/*.pdf");
  Array p = Parametros(0, {""});
  EXPECT_TRUE(job->ExecutaMapa(p));
  EXPECT_EQ(Only({"Trace:", "MsgBox"}),
            (Calls{"Trace:Verificar existência do mapa ->",
                   "MsgBox(16|):A configuração indicada não existe!\r\n",
                   "Trace:Mapa não existe"}));
}

TEST_F(JobTest, VersionSelectsTheRuntimeClass) {
  // Versions 1, 2 and -1 all select the 8.5 runtime class, while the fixture's default creates
  // version 10.
  for (int32_t versao : {1, 2, -1}) {
    log.Clear();
    job->VersaoCRYSTAL(versao);
    Array p = Parametros(0, {""});
    EXPECT_FALSE(job->ExecutaMapa(p));
    EXPECT_EQ(Only({"Create", "Trace:Instancia"}),
              (Calls{"Create(CrystalRuntime.Application.8.5)",
                     "Trace:Instancia runtime crystal reports versão 8.5"}));
  }
}

TEST_F(JobTest, ParameterFileBesideTheTemplateIsFound) {
  // The .txt beside the template is found even though the template's extension is upper case.
  files.AddFile("/mapas/Relatorio.RPT").AddFile("/mapas/Relatorio.txt");
  job->in_Mapa("/mapas/Relatorio.RPT");
  Array p = Parametros(0, {""});
  job->ExecutaMapa(p);
  EXPECT_TRUE(log.Has("Dir(/mapas/Relatorio.txt)"));
  EXPECT_TRUE(log.Has("Trace:Ficheiro de parametros ->/mapas/Relatorio.txt"));
  EXPECT_EQ(job->m_FicheiroParametros, "/mapas/Relatorio.txt");

  // A hidden parameter file counts as missing.
  files.AddFile("/mapas/Relatorio.txt", true);
  job->ExecutaMapa(p);
  EXPECT_EQ(job->m_FicheiroParametros, "");
}

// The copy always starts at index 1 of the result with element 1 of the source: lower 0 drops its
// element 0, while lower 1 keeps all three values after the empty first slot.
TEST_F(JobTest, ParameterArrayIsCopiedFromElementOne) {
  struct Case {
    Array parametro;
    std::vector<std::string> expected;
  } cases[] = {
      {Parametros(0, {"ignorado"}), {""}},
      {Parametros(0, {"ignorado", "A", "B"}), {"", "A", "B"}},
      {Parametros(1, {"A", "B", "C"}), {"", "A", "B", "C"}},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(job->ExecutaMapa(c.parametro));
    EXPECT_EQ(job->m_Parametros, c.expected);
  }
  EXPECT_TRUE(messages.shown.empty());
}

// The copy counter is 16-bit: index 32767 is still copied, and the step after it overflows, which
// shows an error-6 message, answers true and skips both the output and the release. With an upper
// bound of 40000 the run stops at the same point, so index 40000 stays empty.
TEST_F(JobTest, SixteenBitCounterOverflowEndsTheRunWithoutRelease) {
  for (int32_t upper : {40000, 32767}) {
    SCOPED_TRACE(upper);
    messages.shown.clear();
    log.Clear();
    Array p(0, upper);
    p[upper] = Variant("ultimo");
    job->in_Destino(destino::kImpressora);
    EXPECT_TRUE(job->ExecutaMapa(p));
    EXPECT_EQ(messages.shown, Calls{EngineMessage(6, "Na função ExecutaMapa do modCrystal")});
    // No output, and the runtime stays held by the job.
    EXPECT_TRUE(Only({"Trace:Inicio da vis"}).empty());
    EXPECT_FALSE(runtime.lastApplication.expired());
    // 32767 itself is copied before the counter overflows.
    EXPECT_EQ((*job->m_Parametros)[static_cast<size_t>(upper)], upper == 32767 ? "ultimo" : "");
  }
  // The held runtime goes with the job.
  job.reset();
  // The runtime the failed runs kept is released only when the job is destroyed.
  EXPECT_TRUE(runtime.lastApplication.expired());
}

// Codes 1 to 5 each pick one output, codes 0, 6 and -1 pick none, and every run ends with the
// runtime's release whatever the code.
TEST_F(JobTest, DestinationCodeChoosesTheOutput) {
  // An output is reached when it traces its start or reports an error with
  // its own closing text; its own failure makes the run answer True.
  struct Case {
    int32_t code;
    const char* opening;  // nullptr: no output called
    const char* closing;
  } cases[] = {
      {0, nullptr, nullptr},
      {6, nullptr, nullptr},
      {-1, nullptr, nullptr},
      {1, "Inicio da visualização no ecran", "Na função VisualizarEcran do modCrystal"},
      {2, "Inicio da visualização na impressora", "Na função Impressora do modCrystal"},
      {3, "Inicio da Visualização PDF", "Na função VisualizarPDF do modCrystal"},
      {4, "Inicio da visualização por email", "Na função VisualizarEmail do modCrystal"},
      {5, "Inicio da visualização por Excel", "Na função VisualizarExcel do modCrystal"},
  };
  const Calls outputs = {"Inicio da visualização no ecran", "Inicio da visualização na impressora",
                         "Inicio da Visualização PDF", "Inicio da visualização por email",
                         "Inicio da visualização por Excel"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    messages.shown.clear();
    log.Clear();
    job->in_Destino(c.code);
    Array p = Parametros(0, {""});
    const bool failed = job->ExecutaMapa(p);
    const Calls traces = Traces();
    size_t started = 0;
    // Counts output-start traces over all five outputs, so a run that starts two outputs or the
    // wrong one is caught.
    for (const auto& o : outputs) started += static_cast<size_t>(std::count(traces.begin(), traces.end(), o));
    size_t reported = 0;
    for (const auto& m : messages.shown)
      for (const char* closing : {"VisualizarEcran", "Impressora", "VisualizarPDF", "VisualizarEmail",
                                  "VisualizarExcel"})
        if (m.find(std::string("\r\nNa função ") + closing + " do modCrystal") != std::string::npos)
          ++reported;
    // The run answers true exactly when some output reported its own failure.
    EXPECT_EQ(failed, reported > 0);
    if (c.opening == nullptr) {
      EXPECT_EQ(started + reported, 0u);
    } else {
      // The chosen output counts as reached if its start trace appears exactly once, or if the
      // single failure message carries its closing text.
      const bool reached =
          std::count(traces.begin(), traces.end(), c.opening) == 1 ||
          (reported == 1 && messages.shown.back().find(c.closing) != std::string::npos);
      EXPECT_TRUE(reached);
    }
    EXPECT_EQ(log.Calls().back(), "App.Release(CrystalRuntime.Application.10)");
  }
}

// A recordset run binds only the first table, with SetPrivateData instead of logon properties, and
// does not release the runtime; values added with Add_ParametrosRecordset build up across runs.
TEST_F(JobTest, RecordsetRunBindsTheFirstTableAndAppendsValuesAcrossRuns) {
  runtime.report->AddTable("Vendas");
  runtime.report->AddTable("Clientes");
  RecordsetPtr rs;

  job->Add_ParametrosRecordset("A");
  EXPECT_FALSE(job->ExecutaMapa_Recordset(rs));
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"", "A"}));
  EXPECT_EQ(Only({"Trace:Ligar", "Table", "Trace:Copiar", "Trace:Adicionar", "App.Release"}),
            (Calls{"Trace:Adicionar Parametro ->A", "Trace:Ligar o mapa a base de dados",
                   "Table[Vendas].SetPrivateData(3,none)",
                   "Trace:Copiar Paramentros para variaveis internas"}));
  // No logon and no release: the job keeps the runtime.
  EXPECT_FALSE(runtime.lastApplication.expired());

  job->Add_ParametrosRecordset("B");
  EXPECT_FALSE(job->ExecutaMapa_Recordset(rs));
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"", "A", "B"}));
  // The next start replaced the first application.
  EXPECT_EQ(Only({"Create", "App.Release"}),
            (Calls{"Create(CrystalRuntime.Application.10)", "Create(CrystalRuntime.Application.10)",
                   "App.Release(CrystalRuntime.Application.10)"}));
  job.reset();
  EXPECT_TRUE(runtime.lastApplication.expired());
}

// When the runtime cannot be created, the later steps still run, each failing with its own
// message, and the values are still copied; the run answers true.
TEST_F(JobTest, RecordsetRunGoesOnAfterFailedStepsAndAnswersTheFailure) {
  runtime.refuseCreate = true;
  RecordsetPtr rs;
  EXPECT_TRUE(job->ExecutaMapa_Recordset(rs));
  EXPECT_EQ(messages.shown,
            (Calls{EngineMessage(429, "Na função pStartCrystal do modCrystal"),
                   EngineMessage(91, "Na função pAbrirFicheiroMapa do modCrystal"),
                   EngineMessage(91, "Na função pIndicarBDRecordset do modCrystal")}));
  EXPECT_TRUE(log.Has("Trace:Copiar Paramentros para variaveis internas"));

  messages.shown.clear();
  files.entries.clear();
  EXPECT_TRUE(job->ExecutaMapa_Recordset(rs));
  // With no template, only the missing-configuration message is shown, and the run still answers
  // true.
  EXPECT_EQ(messages.shown, Calls{"A configuração indicada não existe!\r\nEtiqueta"});
}

TEST_F(JobTest, InPedidosFillsTheValuesListOnlyWhenNotBlank) {
  // The text is split at each '|' into the values list, so a leading bar yields an empty first
  // value and a trailing bar an empty last one.
  job->in_Pedidos("|A|B");
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"", "A", "B"}));
  // Text of blanks only is stored and read back, but leaves the values list as it was.
  job->in_Pedidos("   ");
  EXPECT_EQ(job->in_Pedidos(), "   ");
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"", "A", "B"}));
  job->in_Pedidos("X||Y|");
  EXPECT_EQ(job->m_Parametros, (std::vector<std::string>{"X", "", "Y", ""}));
}

TEST_F(JobTest, PropertySetterRules) {
  // NumeroDeVias starts at 0, a set 0 becomes 1, and a negative value is kept as given.
  EXPECT_EQ(job->NumeroDeVias(), 0);
  job->NumeroDeVias(0);
  EXPECT_EQ(job->NumeroDeVias(), 1);
  job->NumeroDeVias(-3);
  EXPECT_EQ(job->NumeroDeVias(), -3);

  auto janela = std::make_shared<FakeForm>(log, "frmPedidos");
  job->JanelaParametros(janela);
  try {
    // Only a form or null is accepted; any other object raises kTypeMismatch and the earlier
    // window stays set.
    job->JanelaParametros(std::make_shared<PropertyBag>());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kTypeMismatch);
  }
  EXPECT_EQ(job->JanelaParametros(), janela);
  job->JanelaParametros(nullptr);
  EXPECT_EQ(job->JanelaParametros(), nullptr);

  EXPECT_EQ(job->MostraLista("SELECT 1"), "");
}

// 32767 values fit in the 16-bit count; the next one raises kOverflow.
TEST_F(JobTest, AddParametrosRecordsetStopsAtTheSixteenBitLimit) {
  for (int i = 1; i <= 32767; ++i) job->Add_ParametrosRecordset("v");
  try {
    job->Add_ParametrosRecordset("demais");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kOverflow);
  }
}

// AbrirMapa runs the template check, creation, opening and database binding, then stores the job
// in the window's Mapa property and keeps the window in m_Janela. It shows the window modelessly
// only if building the prompt rows did not throw, and it keeps the runtime for the window's
// outputs.
TEST_F(JobTest, AbrirMapaHandsTheJobToTheWindowAfterTheLogon) {
  auto janela = std::make_shared<FakeForm>(log, "frmPedidos");
  janela->SetProperty("Mapa", Variant());
  job->JanelaParametros(janela);
  // The window lacks the prompt rows' controls, so the builder cannot fill it.
  bool parou = false;
  try {
    EXPECT_FALSE(job->AbrirMapa());
  } catch (const Error&) {
    parou = true;
  }
  EXPECT_EQ(Traces().front(), "Inicio Abre Mapa");
  const Calls passos = Only({"Trace:Mapa Existe", "Create", "App.OpenReport", "Trace:Fim de atribuir",
                             "frmPedidos.Mapa"});
  EXPECT_EQ(passos, (Calls{"Trace:Mapa Existe", "Create(CrystalRuntime.Application.10)",
                           "App.OpenReport(/mapas/Crpt_Etiq.rpt)",
                           "Trace:Fim de atribuir a base de dados aos subreports",
                           "frmPedidos.Mapa=Object"}));
  EXPECT_EQ(janela->properties["Mapa"].AsObject(), job);
  EXPECT_EQ(job->m_Janela, janela);
  // Shown modelessly unless the builder stopped the call.
  EXPECT_EQ(log.Has("frmPedidos.Show(0,)"), !parou);
  // The runtime is kept for the window's outputs.
  EXPECT_FALSE(runtime.lastApplication.expired());
  // QueroSair drops the job's reference to the window without unloading it.
  job->QueroSair();
  EXPECT_EQ(job->m_Janela, nullptr);
  EXPECT_FALSE(log.Has("frmPedidos.Unload()"));
  janela->properties["Mapa"] = Variant();  // the window lets go of the job when it closes
}

// With no template, AbrirMapa stops after the existence check: no runtime is created and only the
// three start and check traces appear.
TEST_F(JobTest, AbrirMapaWithMissingTemplateReturnsFalseAndDoesNothingElse) {
  files.entries.clear();
  EXPECT_FALSE(job->AbrirMapa());
  EXPECT_EQ(runtime.created, 0);
  EXPECT_EQ(Traces(), (Calls{"Inicio Abre Mapa", "Verificar existência do mapa ->Etiqueta",
                             "Mapa não existe"}));
}

// The call hands the recordset, the file name and True to CreateFieldDefFile, and answers true
// only when that call does not return 0.
TEST_F(JobTest, CriarFicheioTTX) {
  RecordsetPtr rs;
  std::string nome = "/tmp/Vendas.ttx";
  EXPECT_TRUE(job->CriarFicheioTTX(rs, nome));
  EXPECT_EQ(log.Calls(), Calls{"CreateFieldDefFile(none,/tmp/Vendas.ttx,True)"});

  fieldDefinitions.answer = 0;
  EXPECT_FALSE(job->CriarFicheioTTX(rs, nome));

  // A job built from a platform without the field-definition library answers false and shows an
  // error-429 message located in CrystalTools.
  platform.fieldDefinitions = nullptr;
  auto semBiblioteca = std::make_shared<TestableJob>(platform);
  EXPECT_FALSE(semBiblioteca->CriarFicheioTTX(rs, nome));
  EXPECT_EQ(messages.shown, Calls{EngineMessage(429, "Na função CriarFicheioTTX do CrystalTools")});
}

}  // namespace
}  // namespace tarvonel::testing
