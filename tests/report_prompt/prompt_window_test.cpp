/*
 * Tests how the report job builds the prompt window's rows from the template's parameters, using
 * the fixture's recording runtime, its "fPedidos" window and its scripted connection. Each test
 * adds parameters to the fake report, and may add a parameter file in a temporary folder or a
 * "Pedidos" text. It then runs Build or AbrirMapa and checks control properties and the CallLog.
 * Rows follow the two-digit prefix of each prompt and sit 400 apart, and the frames and the window
 * are sized after them. A failure must show one engine message that ends in the builder's closing
 * text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "report_prompt/prompt_fixture.h"

namespace tarvonel::testing {
namespace {

// Adds a temporary folder so that a test can give the job a real parameter file; the folder is
// removed with the test object.
class PromptWindowTest : public PromptTest {
 public:
  // The parameter file the template opening would have found.
  void UseParameterFile(const std::string& bytes) {
    // The file takes the report's name and its path is set directly on the job, so no template
    // opening is needed to find it.
    job->m_FicheiroParametros = folder.Write("Vendas.txt", bytes);
  }

  TempFolder folder;
};

// The parameters are added out of order to show that the two-digit prefix decides the row. "01Data
// inicial" becomes row 1 although it was added second, and the prefix is cut from its caption.
TEST_F(PromptWindowTest, RowsStandInPromptOrderFourHundredApartAndSizeTheWindow) {
  AddParameter("02Data final", crvalue::kDate);
  AddParameter("01Data inicial", crvalue::kDate);
  AddParameter("03Cliente", crvalue::kString);
  runtime.report->reportTitle = "Vendas por cliente";

  Build();

  EXPECT_EQ(Messages(), Calls{});
  // Row k maps to a one-based parameter index, with 0 for the unused element 0: row 1 is the
  // second parameter added, row 2 the first, row 3 the third.
  EXPECT_EQ(job->m_Ordem, (std::vector<int32_t>{0, 2, 1, 3}));
  // One kind per row with "" for element 0: "D" for the two date rows and "T" for the text row.
  EXPECT_EQ(job->m_TipoCampo, (Calls{"", "D", "D", "T"}));
  // Row k is expected at top 400 * k with tab index k - 1, so the first row takes tab stop 0.
  struct Row {
    const char* field;
    int16_t k;
    std::string caption;
    int32_t top;
  } rows[] = {{"dtCampo", 1, "Data inicial", 400},
              {"dtCampo", 2, "Data final", 800},
              {"txtCampo", 3, "Cliente", 1200}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caption);
    auto label = Element("lblCampo", r.k);
    auto field = Element(r.field, r.k);
    EXPECT_EQ(label->caption, r.caption);
    EXPECT_EQ(label->top, r.top);
    EXPECT_EQ(field->top, r.top);
    EXPECT_TRUE(label->visible);
    EXPECT_TRUE(field->visible);
    EXPECT_TRUE(field->enabled);
    EXPECT_EQ(field->tabIndex, r.k - 1);
  }
  // The text row, label first, then its field, then the hidden pick-list companion.
  EXPECT_EQ(Only({"Load lblCampo(3)", "Load txtCampo(3)", "Load Lista(3)", "lblCampo(3).",
                  "txtCampo(3).", "Lista(3)."}),
            (Calls{"Load lblCampo(3)", "Load txtCampo(3)", "lblCampo(3).Caption=String:Cliente",
                   "txtCampo(3).TabIndex=Integer:2", "lblCampo(3).Top=Long:1200",
                   "lblCampo(3).Visible=Boolean:True", "lblCampo(3).ZOrder(0)",
                   "txtCampo(3).Top=Long:1200", "txtCampo(3).Visible=Boolean:True",
                   "txtCampo(3).ZOrder(0)", "Load Lista(3)", "Lista(3).Top=Long:1200",
                   "Lista(3).ZOrder(0)", "Lista(3).Tag=String:"}));
  // A text row always loads a hidden Lista companion with an empty Tag when its parameter has no
  // pick-list query.
  EXPECT_FALSE(Element("Lista", 3)->visible);
  // Only the field receives a tab index; the label gets none.
  EXPECT_FALSE(log.Has("lblCampo(3).TabIndex=Integer:2"));

  // Frame height is one step below the last row: 1200 + 400 = 1600.
  EXPECT_EQ(Single("Frame")->height, 1600);
  EXPECT_TRUE(Single("Frame")->visible);
  // The button frame sits 240 below the frame's bottom: 120 + 1600 + 240 = 1960.
  EXPECT_EQ(Single("FrameBotoes")->top, 120 + 1600 + 240);
  EXPECT_TRUE(Single("FrameBotoes")->visible);
  // The buttons continue the tab order after the three fields, from 3 to 7.
  int16_t tab = 3;
  for (const char* button : {"botao_ecran", "Botao_Impressora", "botao_conf", "Botao_pdf", "Botao_Sair"})
    EXPECT_EQ(Single(button)->tabIndex, tab++) << button;
  // Window height is the button frame's top 1960, plus its height 600, plus 360.
  EXPECT_EQ(window->height, 1960 + 600 + 360);
  EXPECT_TRUE(log.Has("fPedidos.Refresh()"));
  // A title that is not blank becomes the window caption.
  EXPECT_EQ(window->caption, "Vendas por cliente");
  // The build is bracketed by a start trace and an end trace, both passed through the Executar
  // handler.
  EXPECT_EQ(Only({"Trace:"}), (Calls{"Trace:Inicio criação da Janela de Pedidos",
                                     "Trace:Fim criação da Janela de Pedidos"}));
}

// With no parameters nothing is loaded and the frame keeps a single step of 400. The buttons take
// tab indexes from 0, and the blank title "   " leaves the caller's caption.
TEST_F(PromptWindowTest, TemplateWithoutParametersSizesTheFramesAlone) {
  runtime.report->reportTitle = "   ";
  window->caption = "Pedidos";
  Build();
  EXPECT_EQ(Only({"Load "}), Calls{});
  EXPECT_EQ(Single("Frame")->height, 400);
  int16_t tab = 0;
  for (const char* button : {"botao_ecran", "Botao_Impressora", "botao_conf", "Botao_pdf", "Botao_Sair"})
    EXPECT_EQ(Single(button)->tabIndex, tab++) << button;
  EXPECT_EQ(window->caption, "Pedidos");
}

// Check-box rows get no label and an empty kind, but they still move down by the row step.
TEST_F(PromptWindowTest, CheckBoxIsTickedAndLockedOnlyByATrueDefault) {
  AddParameter("01Sim", crvalue::kBoolean, {Variant(true)});
  AddParameter("02Nao", crvalue::kBoolean, {Variant(false)});
  AddParameter("03Nulo", crvalue::kBoolean, {Variant(Null{})});
  AddParameter("04Sem", crvalue::kBoolean);
  // Element 0 starts unchecked, which is the value the rows without a true default are expected to
  // show.
  Element("chkCampo", 0)->value = Variant(kUnchecked);
  job->in_Pedidos("Verdadeiro");

  Build();

  EXPECT_EQ(Messages(), Calls{});
  EXPECT_EQ(job->m_TipoCampo, (Calls{"", "", "", "", ""}));
  EXPECT_FALSE(Exists("lblCampo", 1));
  auto sim = Element("chkCampo", 1);
  EXPECT_EQ(sim->caption, "Sim");
  EXPECT_EQ(sim->value, Variant(kChecked));
  EXPECT_FALSE(sim->enabled);
  for (int16_t k : {2, 3, 4}) {
    EXPECT_EQ(Element("chkCampo", k)->value, Variant(kUnchecked)) << k;
    EXPECT_TRUE(Element("chkCampo", k)->enabled) << k;
    EXPECT_EQ(Element("chkCampo", k)->top, 400 * k) << k;
  }
}

// A multiple-value parameter becomes an EscolhaMultipla row ("L"). A single-value parameter with
// defaults becomes a Combo row ("C"), and in both cases the first item is selected.
TEST_F(PromptWindowTest, DefaultValuesFillMultiChoiceAndChoiceRows) {
  const std::vector<Variant> abc{Variant("A"), Variant("B"), Variant("C")};
  AddParameter("01Lojas", crvalue::kString, abc, true);
  AddParameter("02Loja", crvalue::kString, abc);
  AddParameter("03Quantidade", crvalue::kNumber, {Variant(10.0), Variant(2.5)});
  AddParameter("04Zonas", crvalue::kString, {}, true);
  // Element 0 carries a model item; row 4, which has no defaults, keeps that item as it was
  // created.
  Element("EscolhaMultipla", 0)->items = {"modelo"};
  Element("EscolhaMultipla", 0)->selected = {false};

  Build();

  EXPECT_EQ(Messages(), Calls{});
  EXPECT_EQ(job->m_TipoCampo, (Calls{"", "L", "C", "C", "L"}));
  auto lojas = Element("EscolhaMultipla", 1);
  EXPECT_EQ(lojas->items, (Calls{"A", "B", "C"}));
  EXPECT_EQ(lojas->listIndex, 0);
  // A list is three times the 300 row height: 900.
  EXPECT_EQ(lojas->height, 900);
  auto loja = Element("Combo", 2);
  EXPECT_EQ(loja->items, (Calls{"A", "B", "C"}));
  EXPECT_EQ(loja->listIndex, 0);
  // A list pushes the next row down by its extra height: 400 + 2 * 300 + 400 = 1400.
  EXPECT_EQ(loja->top, 400 + 2 * 300 + 400);  // below a list three rows high
  // Number defaults are written with the regional decimal comma, so 2.5 shows as "2,5".
  EXPECT_EQ(Element("Combo", 3)->items, (Calls{"10", "2,5"}));
  // 1400 + 400 = 1800.
  EXPECT_EQ(Element("Combo", 3)->top, 1800);
  auto zonas = Element("EscolhaMultipla", 4);  // no defaults: as created, still three times higher
  EXPECT_EQ(zonas->items, (Calls{"modelo"}));
  EXPECT_EQ(zonas->height, 900);
  // Row 4 sits at 2200, its list adds 600, and one step of 400 closes the frame: 3200.
  EXPECT_EQ(Single("Frame")->height, 2200 + 600 + 400);

  // Pending window events run before each item.
  EXPECT_EQ(Only({"DoEvents", "EscolhaMultipla(1).AddItem", "Combo(2).AddItem"}),
            (Calls{"DoEvents", "EscolhaMultipla(1).AddItem(A)", "DoEvents",
                   "EscolhaMultipla(1).AddItem(B)", "DoEvents", "EscolhaMultipla(1).AddItem(C)",
                   "DoEvents", "Combo(2).AddItem(A)", "DoEvents", "Combo(2).AddItem(B)", "DoEvents",
                   "Combo(2).AddItem(C)", "DoEvents", "DoEvents"}));
}

// The "|" pieces of the Pedidos text fill rows in order from row 1 and disable those rows. A text
// row filled this way is also hidden, but it keeps its top.
TEST_F(PromptWindowTest, PedidosPiecesCountFromTheFirstAndLockTheRows) {
  AddParameter("01De", crvalue::kDate);
  AddParameter("02Ate", crvalue::kDate, {Variant(MakeDate(2024, 6, 30))});
  AddParameter("03Cliente", crvalue::kString);
  // The third line belongs to row 3, which takes "c" from the Pedidos text instead.
  UseParameterFile("PRIMEIRODIAMES\r\nULTIMODIAANO\r\nfn{=ignorado}\r\n");
  job->in_Pedidos("a|b|c");

  Build();

  EXPECT_EQ(Messages(), Calls{});
  EXPECT_EQ(*job->m_Parametros, (Calls{"a", "b", "c"}));
  auto cliente = Element("txtCampo", 3);
  EXPECT_EQ(cliente->text, "c");
  EXPECT_FALSE(cliente->visible);
  EXPECT_FALSE(cliente->enabled);
  EXPECT_FALSE(Element("lblCampo", 3)->visible);
  EXPECT_EQ(cliente->top, 1200);  // the row keeps its place
  // A text row locked by a piece gets no Lista companion.
  EXPECT_FALSE(Exists("Lista", 3));
  EXPECT_FALSE(Element("dtCampo", 1)->enabled);
  EXPECT_FALSE(Element("dtCampo", 2)->enabled);
  // The date rows still take their values: the line, then the default.
  EXPECT_EQ(Element("dtCampo", 1)->value, Variant(MakeDate(2024, 5, 1)));
  // The clock's date is 2024-05-07, so PRIMEIRODIAMES gives 2024-05-01 for row 1. Row 2 ends with
  // its default, not the year end from its line.
  EXPECT_EQ(Element("dtCampo", 2)->value, Variant(MakeDate(2024, 6, 30)));
}

// Each file line belongs to the next row and is read by that row's kind. Keywords and dates fill
// date rows, "fn{...}" runs a query or an "=" expression, and "fl[...]" gives a pick-list query.
TEST_F(PromptWindowTest, ParameterFileLinesFillRowsByKind) {
  AddParameter("01Inicio", crvalue::kDate);
  AddParameter("02Fim", crvalue::kDate, {Variant(MakeDate(2024, 12, 31))});
  AddParameter("03Resumo", crvalue::kBoolean);
  AddParameter("04Artigo", crvalue::kString);
  AddParameter("05Descrição", crvalue::kString);
  AddParameter("06Loja", crvalue::kString);
  AddParameter("07Nota", crvalue::kString);
  // Element 0 is disabled and hidden with text "modelo". Row 7, which has a blank line, shows
  // which of these a new element keeps.
  Element("txtCampo", 0)->text = "modelo";
  Element("txtCampo", 0)->enabled = false;
  Element("txtCampo", 0)->visible = false;
  // The lines end in CRLF, a bare LF and a bare CR. The final "sobra" line is left over with no
  // row to fill.
  UseParameterFile(
      "PRIMEIRODIAMES\r\n"
      "ULTIMODIAANO\r\n"
      "fn{SELECT nunca}\r\n"
      "fl[SELECT Nome FROM Artigos]\r\n"
      "fn{=Desde @01X0000}\r\n"
      "Pra\xE7"
      "a\n"
      "   \r"
      "sobra\r\n");

  Build();

  EXPECT_EQ(Messages(), Calls{});
  EXPECT_EQ(Element("dtCampo", 1)->value, Variant(MakeDate(2024, 5, 1)));
  EXPECT_EQ(Element("dtCampo", 2)->value, Variant(MakeDate(2024, 12, 31)));
  // Row 3 is a check-box row, so its query line is skipped and nothing reaches the connection.
  EXPECT_EQ(Only({"Ligacao1."}), Calls{});  // the check row's line is only consumed

  auto artigo = Element("txtCampo", 4);
  // An "fl[...]" line leaves the text empty and stores its query in the Tag of a visible Lista.
  EXPECT_EQ(artigo->text, "");
  EXPECT_TRUE(artigo->enabled);
  EXPECT_EQ(Element("Lista", 4)->tag, "SELECT Nome FROM Artigos");
  EXPECT_TRUE(Element("Lista", 4)->visible);

  EXPECT_EQ(Element("lblCampo", 5)->caption, "Descrição");
  // The "@01" reference is expected to become row 1's date, written with the regional separator.
  EXPECT_EQ(Element("txtCampo", 5)->text, "Desde 01-05-2024");
  EXPECT_FALSE(Element("Lista", 5)->visible);
  // The single non-ASCII byte in this line is expected to read back as "Praça".
  EXPECT_EQ(Element("txtCampo", 6)->text, "Praça");
  EXPECT_TRUE(Element("txtCampo", 6)->visible);

  // A blank line leaves the field as created.
  auto nota = Element("txtCampo", 7);
  EXPECT_EQ(nota->text, "modelo");
  EXPECT_FALSE(nota->enabled);
  EXPECT_TRUE(nota->visible);  // shown with its row
}

// With month-day-year order and "/", the keywords give the same days as before. A literal date is
// read month first, and the byte-order mark before the first keyword is skipped.
TEST_F(PromptWindowTest, DateKeywordsGiveTheSameDaysUnderAMonthDayYearOrder) {
  regional.dateOrder = DateOrder::MonthDayYear;
  regional.dateSeparator = "/";
  AddParameter("01Inicio", crvalue::kDate);
  AddParameter("02Fim", crvalue::kDate);
  AddParameter("03Ano", crvalue::kDate);
  AddParameter("04Dia", crvalue::kDate);
  AddParameter("05Desde", crvalue::kString);
  // Saved as UTF-8 with its mark, as Linux editors do.
  UseParameterFile("\xEF\xBB\xBFPRIMEIRODIAMES\r\nULTIMODIAMES\r\nultimodiaano\r\n"
                   "08/15/2024\r\nfn{=Desde @01X0000, São Tomé}\r\n");
  Build();
  EXPECT_EQ(Messages(), Calls{});
  EXPECT_EQ(Element("dtCampo", 1)->value, Variant(MakeDate(2024, 5, 1)));
  EXPECT_EQ(Element("dtCampo", 2)->value, Variant(MakeDate(2024, 5, 31)));
  EXPECT_EQ(Element("dtCampo", 3)->value, Variant(MakeDate(2024, 12, 31)));
  // "08/15/2024" is read month first.
  EXPECT_EQ(Element("dtCampo", 4)->value, Variant(MakeDate(2024, 8, 15)));
  // The expression writes row 1's date month first, and the UTF-8 text after it passes through
  // unchanged.
  EXPECT_EQ(Element("txtCampo", 5)->text, "Desde 05/01/2024, São Tomé");
}

// Runs the whole AbrirMapa path with a one-line file for two text rows. Reading row 2's line fails
// with input past end, so row 2 is never loaded.
TEST_F(PromptWindowTest, ShortParameterFileStopsAfterTheRowsItCovers) {
  const std::string mapa = folder.Path("Vendas.rpt");
  folder.Write("Vendas.txt", "fn{=X}\r\n");
  files.AddFile(mapa).AddFile(folder.Path("Vendas.txt"));
  job->in_Mapa(mapa);
  AddParameter("01Cliente", crvalue::kString);
  AddParameter("02Loja", crvalue::kString);

  // AbrirMapa answers false, yet the window is still shown, as the expected Show call below
  // confirms.
  EXPECT_FALSE(job->AbrirMapa());

  // The window's Mapa property is set to the job object.
  EXPECT_TRUE(log.Has("fPedidos.Mapa=Object"));
  EXPECT_EQ(Element("txtCampo", 1)->text, "X");
  EXPECT_FALSE(Exists("lblCampo", 2));
  EXPECT_FALSE(Exists("txtCampo", 2));
  EXPECT_EQ(Only({"MsgBox:", "fPedidos.Show", "Frame.", "FrameBotoes.", "botao_ecran.",
                  "Trace:Fim criação"}),
            (Calls{EngineMessage(err::kInputPastEnd, kClosing), "fPedidos.Show(0,)"}));
  // The frames were never sized, so the window keeps the height it had.
  EXPECT_EQ(window->height, 4000);
}

// The first build's rows stay loaded, so loading lblCampo(1) again raises "already loaded" before
// any other Load.
TEST_F(PromptWindowTest, SecondBuildOnTheSameWindowFailsAtTheFirstRow) {
  AddParameter("01Cliente", crvalue::kString);
  AddParameter("02Loja", crvalue::kString);
  Build();
  ASSERT_EQ(Messages(), Calls{});
  // Clearing the log leaves only the second build's calls to check.
  log.Clear();

  Build();

  EXPECT_EQ(Messages(), (Calls{EngineMessage(err::kObjectAlreadyLoaded, kClosing)}));
  EXPECT_EQ(Only({"Load "}), (Calls{"Load lblCampo(1)"}));
  EXPECT_FALSE(log.Has("Trace:Fim criação da Janela de Pedidos"));
}

// Failures end the build with the builder's closing text; rows built before
// stay and the frames are left as they were.
struct FailureCase {
  // Also used as the generated test name.
  const char* name;
  // Adds the failing row or changes the environment after the fixed first text row.
  std::function<void(PromptWindowTest&)> setUp;
  // The error number the message must start with.
  int32_t number;
  // How many labels must still exist after the failure.
  int16_t rowsBuilt;
};

class PromptWindowFailureTest : public PromptWindowTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PromptWindowFailureTest, IsReportedAndStopsTheBuild) {
  AddParameter("01Cliente", crvalue::kString);
  GetParam().setUp(*this);

  Build();

  const Calls shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("MsgBox:Erro " + std::to_string(GetParam().number) + "\r\n", 0), 0u)
      << shown[0];
  EXPECT_EQ(shown[0].substr(shown[0].size() - std::string(kClosing).size()), kClosing);
  // The rows built before the failure stay loaded.
  for (int16_t k = 1; k <= GetParam().rowsBuilt; ++k) EXPECT_TRUE(Exists("lblCampo", k)) << k;
  // The frames are never shown after a failure.
  EXPECT_FALSE(log.Has("Frame.Visible=Boolean:True"));
  EXPECT_FALSE(log.Has("Trace:Fim criação da Janela de Pedidos"));
}

INSTANTIATE_TEST_SUITE_P(
    Builder, PromptWindowFailureTest,
    ::testing::Values(
        FailureCase{"MissingControlArray",
                    [](PromptWindowTest& t) {
                      t.AddParameter("02Loja", crvalue::kString, {Variant("A")});
                      // Row 2 has a default, so it needs a Combo; with that array gone, member not
                      // supported is raised.
                      t.window->arrays.erase("Combo");
                    },
                    err::kMemberNotSupported, 1},
        FailureCase{"TooFewPedidosPieces",
                    [](PromptWindowTest& t) {
                      t.AddParameter("02Loja", crvalue::kString);
                      // One piece for two rows gives subscript out of range at row 2.
                      t.job->in_Pedidos("a");
                    },
                    err::kSubscriptOutOfRange, 1},
        FailureCase{"DateTextThatDoesNotConvert",
                    [](PromptWindowTest& t) {
                      t.AddParameter("02Dia", crvalue::kDate);
                      // Row 1 takes the empty first line, and row 2's "amanhã" fails to convert to
                      // a date.
                      t.UseParameterFile("\r\namanhã\r\n");
                    },
                    err::kTypeMismatch, 1},
        // a bare number is not a count of days
        FailureCase{"DateLineThatIsABareNumber",
                    [](PromptWindowTest& t) {
                      t.AddParameter("02Dia", crvalue::kDate);
                      t.UseParameterFile("\r\n2024\r\n");
                    },
                    err::kTypeMismatch, 1},
        FailureCase{"RejectedQuery",
                    [](PromptWindowTest& t) {
                      // The connection's own error number, not an engine one, appears in the
                      // message.
                      t.UseParameterFile("fn{SELECT FROM}\r\n");
                      t.dataAccess.script.consulta = [](const std::string&) -> RecordsetPtr {
                        // The query always raises, so the lambda never returns a recordset.
                        Raise(-2147217900, "Sintaxe incorrecta", "DaLigacao");
                      };
                    },
                    -2147217900, 1},
        FailureCase{"ReferenceToARowBelow",
                    [](PromptWindowTest& t) {
                      t.AddParameter("02Loja", crvalue::kString);
                      // Row 1's expression refers to row 2, which is not loaded yet.
                      t.UseParameterFile("fn{=@02X0000}\r\n\r\n");
                    },
                    err::kControlArrayElementMissing, 1},
        FailureCase{"MissingParameterFile",
                    [](PromptWindowTest& t) {
                      // The file is missing, so the build fails before any row: rowsBuilt is 0.
                      t.job->m_FicheiroParametros = t.folder.Path("desaparecido.txt");
                    },
                    err::kFileNotFound, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Opens through AbrirMapa, then sets values in the rows as a user would. pAtribuirParametros then
// copies each row into the parameter's current values.
TEST_F(PromptWindowTest, WindowRouteAssignsWhatTheUserEnteredInTheRows) {
  files.AddFile("/mapas/Vendas.rpt");
  job->in_Mapa("/mapas/Vendas.rpt");
  auto data = AddParameter("01Data", crvalue::kDate);
  auto quantidade = AddParameter("02Quantidade", crvalue::kNumber, {Variant(1.0), Variant(5.0)});
  auto lojas = AddParameter("03Lojas", crvalue::kString,
                            {Variant("A"), Variant("B"), Variant("C")}, true);
  auto obs = AddParameter("04Obs", crvalue::kString);
  job->AbrirMapa();
  ASSERT_EQ(Messages(), Calls{});
  ASSERT_TRUE(window->visible);

  Element("dtCampo", 1)->value = Variant(MakeDate(2024, 3, 15, 9, 0, 0));
  Element("Combo", 2)->listIndex = 1;
  Element("EscolhaMultipla", 3)->selected = {true, false, true};
  Element("txtCampo", 4)->text = "urgente";

  EXPECT_TRUE(job->pAtribuirParametros());
  // The picker's time of day is dropped, leaving only the date.
  EXPECT_EQ(data->current, (std::vector<Variant>{Variant(MakeDate(2024, 3, 15))}));
  // Combo item 1 is the second default, 5.0.
  EXPECT_EQ(quantidade->current, (std::vector<Variant>{Variant(5.0)}));
  // Only the selected items A and C are passed on.
  EXPECT_EQ(lojas->current, (std::vector<Variant>{Variant("A"), Variant("C")}));
  EXPECT_EQ(obs->current, (std::vector<Variant>{Variant("urgente")}));
}

}  // namespace
}  // namespace tarvonel::testing
