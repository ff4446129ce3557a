/*
 * Tests the two routes that give the report's parameters their values.
 * pAtribuirParametrosSemSerDoEcran takes them from the list m_Parametros, which in_Pedidos can
 * fill by splitting on "|". Entry k of that list goes to the k-th parameter in name order, as kept
 * in m_Ordem. pAtribuirParametros reads row k of the prompt window's control arrays, and the kind
 * letter in m_TipoCampo picks the control for each row. Values are converted by parameter type
 * with the Portuguese regional settings from the fixture. Errors show the engine message with the
 * route's closing line, and the route then returns false.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "report/job_fixture.h"

namespace tarvonel::testing {
namespace {

using Calls = std::vector<std::string>;

class ParametersTest : public JobTest {
 public:
  // Every test works on the fake runtime's report, which starts with no parameters.
  ParametersTest() { job->m_Mapa = runtime.report; }
  // Slot 0 of the list is never read. Values start at slot 1.
  void Values(std::vector<std::string> values) { job->m_Parametros = std::move(values); }
  // Only the calls made on parameters, in order.
  Calls Assigned() const { return Only({"Param"}); }
};

TEST_F(ParametersTest, ListRouteConvertsEachValueType) {
  struct Case {
    int16_t type;
    std::string value;
    Calls calls;
    bool multiple = false;
  } cases[] = {
      {crvalue::kBoolean, "Verdadeiro", {"AddCurrentValue(Boolean:True)"}},
      {crvalue::kBoolean, "VERDADEIRO", {"AddCurrentValue(Boolean:False)"}},
      {crvalue::kBoolean, "Sim", {"AddCurrentValue(Boolean:False)"}},
      {crvalue::kBoolean, "", {"AddCurrentValue(Boolean:False)"}},
      {crvalue::kNumber, "   ", {"AddCurrentValue(Double:0)"}},
      {crvalue::kNumber, "1.234,5", {"AddCurrentValue(Double:1234.5)"}},
      {crvalue::kCurrency, "12,5", {"AddCurrentValue(Double:12.5)"}},
      {crvalue::kDate, "15-08-2024 13:45:00", {"AddCurrentValue(Date:2024-08-15 00:00:00)"}},
      {crvalue::kDateTime, "15-08-2024 13:45", {"AddCurrentValue(Date:2024-08-15 00:00:00)"}},
      {crvalue::kString, "A|B|C",
       {"ClearCurrentValueAndRange()", "AddCurrentValue(String:A)", "AddCurrentValue(String:B)",
        "AddCurrentValue(String:C)"}, true},
      {crvalue::kString, "", {"ClearCurrentValueAndRange()"}, true},
      {crvalue::kString, "A||", {"ClearCurrentValueAndRange()", "AddCurrentValue(String:A)",
                                 "AddCurrentValue(String:)", "AddCurrentValue(String:)"}, true},
      // a single value keeps its whole text
      {crvalue::kString, "Vendas | Norte",
       {"ClearCurrentValueAndRange()", "AddCurrentValue(String:Vendas | Norte)"}},
      {crvalue::kString, "", {"ClearCurrentValueAndRange()"}},
      {crvalue::kTime, "10:30", {"AddCurrentValue(String:10:30)"}},
      // "|" separates the values of a multi-value parameter of every type, each
      // converted by the type.
      {crvalue::kNumber, "1|2,5| ",
       {"ClearCurrentValueAndRange()", "AddCurrentValue(Double:1)", "AddCurrentValue(Double:2.5)",
        "AddCurrentValue(Double:0)"}, true},
      {crvalue::kCurrency, "12,5", {"ClearCurrentValueAndRange()", "AddCurrentValue(Double:12.5)"}, true},
      {crvalue::kDate, "15-08-2024|2024-09-01 10:00",
       {"ClearCurrentValueAndRange()", "AddCurrentValue(Date:2024-08-15 00:00:00)",
        "AddCurrentValue(Date:2024-09-01 00:00:00)"}, true},
      {crvalue::kBoolean, "Verdadeiro|Falso",
       {"ClearCurrentValueAndRange()", "AddCurrentValue(Boolean:True)", "AddCurrentValue(Boolean:False)"}, true},
      {crvalue::kNumber, "", {"ClearCurrentValueAndRange()"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.value);
    // Each case starts with one fresh parameter and an empty log.
    runtime.report->parameters->items.clear();
    log.Clear();
    runtime.report->AddParameter("01Valor", c.type)->multipleValues = c.multiple;
    // The third entry has no parameter to go to and must be ignored.
    Values({"", c.value, "a mais"});
    EXPECT_TRUE(job->pAtribuirParametrosSemSerDoEcran());
    Calls expected;
    // Expected calls are written without the parameter prefix and completed here.
    for (const auto& call : c.calls) expected.push_back("Param[01Valor]." + call);
    EXPECT_EQ(Assigned(), expected);
    EXPECT_TRUE(messages.shown.empty());
  }
}

TEST_F(ParametersTest, ListRouteFollowsThePromptOrder) {
  runtime.report->AddParameter("02Fim", crvalue::kString);
  runtime.report->AddParameter("01Inicio", crvalue::kString);
  // The leading "|" leaves slot 0 empty, so X and Y land in slots 1 and 2.
  job->in_Pedidos("|X|Y");
  EXPECT_TRUE(job->pAtribuirParametrosSemSerDoEcran());
  // Sorting "02Fim" and "01Inicio" gives former positions {0, 2, 1}. So X goes to 01Inicio, the
  // second parameter added, and Y goes to 02Fim.
  EXPECT_EQ(job->m_Ordem, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(Only({"Param", "Trace"}),
            (Calls{"Trace:Inicio de atribuição de parametros recebidos",
                   "Param[01Inicio].ClearCurrentValueAndRange()",
                   "Param[01Inicio].AddCurrentValue(String:X)",
                   "Param[02Fim].ClearCurrentValueAndRange()",
                   "Param[02Fim].AddCurrentValue(String:Y)",
                   "Trace:Fim de atribuição de parametros recebidos"}));
}

TEST_F(ParametersTest, ListRouteWithTooFewValuesAssignsNothing) {
  runtime.report->AddParameter("01A", crvalue::kString);
  runtime.report->AddParameter("02B", crvalue::kString);
  job->in_Pedidos("A|B");  // meant for the prompt window: upper bound 1
  // Two parameters need slots 1 and 2, so the route stops with an error box titled "Erro!!" before
  // any parameter is touched and before the end trace.
  EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
  EXPECT_EQ(Only({"MsgBox", "Param", "Trace"}),
            (Calls{"Trace:Inicio de atribuição de parametros recebidos",
                   "MsgBox(16|Erro!!):O número de parametros passados é inferior ao número de "
                   "parametros do mapa"}));
}

TEST_F(ParametersTest, ListRouteWithoutParametersNeedsNoValues) {
  // With no parameters the empty list is enough, and both traces are logged.
  EXPECT_TRUE(job->pAtribuirParametrosSemSerDoEcran());
  EXPECT_EQ(Traces(), (Calls{"Inicio de atribuição de parametros recebidos",
                             "Fim de atribuição de parametros recebidos"}));
}

TEST_F(ParametersTest, ListRouteErrorsEndTheRouteByTheConvention) {
  const std::string closing = "Na função pAtribuirParametrosSemSerDoEcran do modCrystal";
  // A list never filled.
  runtime.report->AddParameter("01Data", crvalue::kDate);
  // The date parameter finds no slot 1 in the empty list, which is expected to raise error 9.
  EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(9, closing)});

  // A number that is not one: the parameters before it keep their values.
  messages.shown.clear();
  log.Clear();
  runtime.report->AddParameter("02Valor", crvalue::kNumber);
  runtime.report->AddParameter("03Nome", crvalue::kString);
  // The values go to 01Data, 02Valor and 03Nome in that order. "01-02-2024" reads as
  // day-month-year, and "abc" fails the number conversion.
  Values({"", "01-02-2024", "abc", "Z"});
  EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(13, closing)});
  // The date assigned before the failure stays assigned, and 03Nome is never reached.
  EXPECT_EQ(Assigned(), Calls{"Param[01Data].AddCurrentValue(Date:2024-02-01 00:00:00)"});
  EXPECT_FALSE(log.Has("Trace:Fim de atribuição de parametros recebidos"));

  // An error raised by the runtime.
  messages.shown.clear();
  runtime.report->parameters->items.clear();
  // The fake makes AddCurrentValue raise error 5, and the route reports that number unchanged.
  runtime.report->AddParameter("01Nome", crvalue::kString)->failures.Fail("AddCurrentValue", 5);
  Values({"", "A"});
  EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(5, closing)});
}

TEST_F(ParametersTest, ListRouteGivesAMultiValueParameterNoneOfItsValuesWhenOneIsWrong) {
  for (const auto& [type, valor] : std::vector<std::pair<int16_t, std::string>>{
           {crvalue::kNumber, "1|dois|3"}, {crvalue::kDate, "01-02-2024|31-02-2024"}}) {
    SCOPED_TRACE(valor);
    runtime.report->parameters->items.clear();
    messages.shown.clear();
    log.Clear();
    runtime.report->AddParameter("01Valores", type)->multipleValues = true;
    Values({"", valor});
    // Every piece is converted before any call is made, so one bad piece, such as "dois" or 31
    // February, leaves even ClearCurrentValueAndRange uncalled.
    EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
    EXPECT_EQ(messages.shown,
              Calls{EngineMessage(13, "Na função pAtribuirParametrosSemSerDoEcran do modCrystal")});
    EXPECT_TRUE(Assigned().empty());
  }
}

TEST_F(ParametersTest, ListRouteRefusesADateThatIsNotWrittenAsOne) {
  // A bare number is no count of days, and a date outside the calendar no date.
  for (const std::string valor : {"2024", "310324", "45413", "31-12-99999", "2024-13-01"}) {
    SCOPED_TRACE(valor);
    runtime.report->parameters->items.clear();
    messages.shown.clear();
    log.Clear();
    runtime.report->AddParameter("01Data", crvalue::kDate);
    Values({"", valor});
    EXPECT_FALSE(job->pAtribuirParametrosSemSerDoEcran());
    EXPECT_EQ(messages.shown,
              Calls{EngineMessage(13, "Na função pAtribuirParametrosSemSerDoEcran do modCrystal")});
    EXPECT_TRUE(Assigned().empty());
  }
}

// The prompt window as the builder leaves it: row k of each control array
// belongs to the k-th parameter in prompt order.
class WindowRouteTest : public ParametersTest {
 public:
  // Row 1 of each control array exists. Row 0 is left as the array's own, since list slot 0 and
  // row 0 are not used.
  WindowRouteTest() {
    for (const char* name : {"chkCampo", "txtCampo", "dtCampo", "Combo", "EscolhaMultipla"})
      janela->AddControlArray(name)->Load(1);
    job->JanelaParametros(janela);
    // A prompt order as the prompt window builder leaves it, sending row 1 to the report's first
    // parameter.
    job->m_Ordem = {0, 1};
    // The setup's own log entries are dropped so that tests see only the assignment.
    log.Clear();
  }
  std::shared_ptr<FakeControl> Row(const std::string& array) {
    // The fake control at row 1 of the named array.
    return janela->arrays[array]->Fake(1);
  }
  std::shared_ptr<FakeForm> janela = std::make_shared<FakeForm>(log, "frmPedidos");
};

TEST_F(WindowRouteTest, ReadsEachRowKind) {
  struct Case {
    const char* name;
    int16_t type;
    std::string kind;
    std::function<void(WindowRouteTest&)> fill;
    Calls calls;
  } cases[] = {
      {"ticked", crvalue::kBoolean, "", [](auto& t) { t.Row("chkCampo")->value = Variant(int16_t{1}); },
       {"AddCurrentValue(Boolean:True)"}},
      {"greyed", crvalue::kBoolean, "", [](auto& t) { t.Row("chkCampo")->value = Variant(int16_t{2}); },
       {"AddCurrentValue(Boolean:False)"}},
      {"blank number", crvalue::kNumber, "T", [](auto& t) { t.Row("txtCampo")->text = "  "; },
       {"AddCurrentValue(Integer:0)"}},
      {"number", crvalue::kNumber, "T", [](auto& t) { t.Row("txtCampo")->text = "2,5"; },
       {"AddCurrentValue(Double:2.5)"}},
      {"date", crvalue::kDateTime, "D",
       [](auto& t) { t.Row("dtCampo")->value = Variant(MakeDate(2024, 3, 9, 17, 5, 0)); },
       {"AddCurrentValue(Date:2024-03-09 00:00:00)"}},
      {"multi-choice", crvalue::kString, "L",
       [](auto& t) {
         auto lista = t.Row("EscolhaMultipla");
         lista->items = {"a", "b", "c"};
         // Only the selected items, a and c, are added, after the values are cleared.
         lista->selected = {true, false, true};
       },
       {"ClearCurrentValueAndRange()", "AddCurrentValue(String:a)", "AddCurrentValue(String:c)"}},
      {"choice", crvalue::kString, "C",
       [](auto& t) {
         auto combo = t.Row("Combo");
         combo->items = {"x", "y"};
         // The combo gives the item at its listIndex, here the second item, "y".
         combo->listIndex = 1;
       },
       {"AddCurrentValue(String:y)"}},
      {"text", crvalue::kString, "T", [](auto& t) { t.Row("txtCampo")->text = "Lisboa"; },
       {"AddCurrentValue(String:Lisboa)"}},
      {"amount", crvalue::kCurrency, "T", [](auto& t) { t.Row("txtCampo")->text = "12,5"; },
       {"AddCurrentValue(Double:12.5)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runtime.report->parameters->items.clear();
    log.Clear();
    runtime.report->AddParameter("01Campo", c.type);
    // Kind entry 0 is a placeholder, and entry 1 belongs to the single parameter.
    job->m_TipoCampo = {"", c.kind};
    c.fill(*this);
    EXPECT_TRUE(job->pAtribuirParametros());
    Calls expected;
    for (const auto& call : c.calls) expected.push_back("Param[01Campo]." + call);
    EXPECT_EQ(Assigned(), expected);
    // Each kind succeeds between the two traces of the window route.
    EXPECT_EQ(Traces(), (Calls{"Inicio da atribuição de parametros ao mapa",
                               "Fim da atribuição de parametros ao mapa"}));
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WindowRouteTest, WithoutAPromptWindowEndsByTheConvention) {
  runtime.report->AddParameter("01Campo", crvalue::kString);
  // Without a prompt order the route raises error 9 and never reaches its end trace. The closing
  // line names clCristal2011, not modCrystal.
  job->m_Ordem.clear();  // no prompt window was built
  EXPECT_FALSE(job->pAtribuirParametros());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(9, "Na função pAtribuirParametros do clCristal2011")});
  EXPECT_FALSE(log.Has("Trace:Fim da atribuição de parametros ao mapa"));

  // A row that does not exist on the window.
  messages.shown.clear();
  job->m_Ordem = {0, 1};
  job->m_TipoCampo = {"", "T"};
  // With row 1 of txtCampo unloaded, reading the "T" row raises error 340.
  janela->arrays["txtCampo"]->Unload(1);
  EXPECT_FALSE(job->pAtribuirParametros());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(340, "Na função pAtribuirParametros do clCristal2011")});
}

}  // namespace
}  // namespace tarvonel::testing
