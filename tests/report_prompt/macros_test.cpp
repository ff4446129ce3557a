/*
 * Tests how the prompt job turns a parameter line into an initial text, a pick-list query or a
 * default date. The fixture fills rows 1 to 4 so that references of the form @ row, operation,
 * count, count can read earlier rows. Queries go through a scripted data access and appear in the
 * log as Ligacao1.ExecutarConsulta calls, and the recordset is seen closing as rs.Close(). Date
 * cases set the fake clock and regional settings first. ErrorOf turns a raised Error into a value,
 * so error numbers can be checked both from Substitui directly and through pValorDefeito.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/convert.h"
#include "core/error.h"
#include "report_prompt/prompt_fixture.h"

namespace tarvonel::testing {
namespace {

// Rows above the one being filled: text row 2 holds ABCDEF, choice row 3
// Porto, date row 4 the first of May.
class MacrosTest : public PromptTest {
 public:
  // Row 1 holds empty text. The log is cleared so these building calls do not reach Queries().
  MacrosTest() {
    Row(1, "T", "txtCampo", Variant(""));
    Row(2, "T", "txtCampo", Variant("ABCDEF"));
    Row(3, "C", "Combo", Variant("Porto"));
    Row(4, "D", "dtCampo", Variant(MakeDate(2024, 5, 1)));
    log.Clear();
  }
  Calls Queries() const { return Only({"Ligacao1.ExecutarConsulta"}); }
  // The error a call raises, or none.
  template <class F>
  static std::optional<Error> ErrorOf(F&& call) {
    try {
      call();
    } catch (const Error& e) {
      return e;
    }
    return std::nullopt;
  }
};

// The fn marker matches in any case, but the keywords must be exact capitals with no spaces, or
// they run as queries. The expected text for a query is the query inside angle brackets. Only the
// first "=" is removed, so "==x" gives "=x".
TEST_F(MacrosTest, LineGivesInitialTextAndPickListQuery) {
  struct Case {
    std::string line;
    std::string text;   // pValorDefeito
    std::string query;  // the query run for the text, if any
    std::string list;   // pExtrairLista
  } cases[] = {
      {"ABC", "ABC", "", ""},
      {"  ABC  ", "  ABC  ", "", ""},
      {"", "", "", ""},
      {"fn{=Lisboa}", "Lisboa", "", ""},
      {"FN{=Lisboa}", "Lisboa", "", ""},
      {"fn{==x}", "=x", "", ""},
      {"fn{ANOCORRENTE}", "2024", "", ""},
      {"fn{MESCORRENTE}", "5", "", ""},
      {"fn{DIACORRENTE}", "7", "", ""},
      // near misses of the keywords are queries
      {"fn{ ANOCORRENTE }", "< ANOCORRENTE >", " ANOCORRENTE ", ""},
      {"fn{anocorrente}", "<anocorrente>", "anocorrente", ""},
      {"fn{SELECT Nome FROM Lojas}", "<SELECT Nome FROM Lojas>", "SELECT Nome FROM Lojas", ""},
      // no expression
      {"fn{}", "", "", ""},
      {"fn{   }", "", "", ""},
      {"fn{=Lisboa", "", "", ""},
      {"}fn{=Lisboa", "", "", ""},
      {"abc fl[SELECT Nome FROM Artigos]", "", "", "SELECT Nome FROM Artigos"},
      {"FL[SELECT 1]", "", "", "SELECT 1"},
      {"fl[ SELECT 1 ]", "", "", "SELECT 1 "},
      {"fl[x] fn{=1}", "1", "", "x] fn{=1"},
      {"fl[   ", "", "", ""},
      {"fl[]", "", "", ""},
      // row references
      {"fn{=@02L0300-@02R0200}", "ABC-EF", "", ""},
      {"fn{=@02M0203}", "BCD", "", ""},
      {"fn{=@02X0000}", "ABCDEF", "", ""},
      {"fn{=@02l0300}", "ABCDEF", "", ""},  // only capitals are operations
      {"fn{=@ 2L 3 0}", "ABC", "", ""},
      {"fn{=@02L0900}", "ABCDEF", "", ""},
      {"fn{=@02M0510}", "EF", "", ""},
      {"fn{=@01X0000}", "", "", ""},
      {"fn{=@03X0000 @04X0000}", "Porto 01-05-2024", "", ""},
      {"fn{@02X0000}", "<ABCDEF>", "ABCDEF", ""},
  };
  for (const Case& c : cases) {
    log.Clear();
    SCOPED_TRACE(c.line);
    EXPECT_EQ(job->pValorDefeito(c.line), c.text);
    EXPECT_EQ(job->pExtrairLista(c.line), c.list);
    const Calls expected = c.query.empty()
                               ? Calls{}
                               : Calls{"Ligacao1.ExecutarConsulta(|" + c.query + "|True|0)"};
    EXPECT_EQ(Queries(), expected);
  }
}

TEST_F(MacrosTest, ExpressionIsTheTextBetweenTheMarkerAndTheFirstBrace) {
  EXPECT_EQ(job->pExtrairFuncao("a fN{x}y}"), "x");
  EXPECT_EQ(job->pExtrairFuncao("fn{}"), "");
  EXPECT_EQ(job->pExtrairFuncao("fn{x"), "");
  EXPECT_EQ(job->pExtrairFuncao("x"), "");
}

// The answer is the first field of the first row. A Null gives empty text, a number uses a comma
// decimal, and a date uses day-month-year. The recordset is closed every time.
TEST_F(MacrosTest, QueryAnswerIsTheFirstFieldOfTheFirstRowAndTheRecordsetIsClosed) {
  struct Case {
    Variant answer;
    std::string text;
  } cases[] = {
      {Variant("Loja 1"), "Loja 1"},
      {Variant(Null{}), ""},
      {Variant(12.5), "12,5"},
      {Variant(MakeDate(2024, 8, 15)), "15-08-2024"},
  };
  for (const Case& c : cases) {
    dataAccess.script.consulta = [&](const std::string&) -> RecordsetPtr {
      return std::make_shared<AnswerRecordset>(log, c.answer);
    };
    log.Clear();
    EXPECT_EQ(job->pValorDefeito("fn{SELECT 1}"), c.text);
    EXPECT_EQ(Only({"Ligacao1.", "rs."}),
              (Calls{"Ligacao1.ExecutarConsulta(|SELECT 1|True|0)", "rs.Close()"}));
  }
}

// A database error passes out unchanged, with its number and description. An answer with no rows
// raises kNoCurrentRecord, but only after the recordset is closed.
TEST_F(MacrosTest, ErrorsPassToTheCaller) {
  // The database refuses the query.
  dataAccess.script.consulta = [](const std::string&) -> RecordsetPtr {
    Raise(-2147217900, "Sintaxe incorrecta junto de 'FROM'", "DaLigacao");
  };
  auto e = ErrorOf([&] { job->pValorDefeito("fn{SELECT FROM}"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), -2147217900);
  EXPECT_EQ(e->Description(), "Sintaxe incorrecta junto de 'FROM'");

  // An answer without rows; the recordset is still closed.
  dataAccess.script.consulta = [this](const std::string&) -> RecordsetPtr {
    return std::make_shared<AnswerRecordset>(log, std::nullopt);
  };
  log.Clear();
  e = ErrorOf([&] { job->pValorDefeito("fn{SELECT Nome FROM Lojas WHERE 1 = 0}"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), err::kNoCurrentRecord);
  EXPECT_TRUE(log.Has("rs.Close()"));

  // With seven rows, row 6 exists in m_TipoCampo but has no element yet, while row 9 is beyond the
  // rows.
  job->m_TipoCampo.resize(7);  // the builder sizes it for all rows at once
  struct Case {
    std::string expression;
    int32_t number;
  } cases[] = {
      {"@09X0000", err::kSubscriptOutOfRange},         // beyond the rows
      {"@06X0000", err::kControlArrayElementMissing},  // a row not built yet
      {"@02L-100", err::kInvalidCall},               // negative count
      {"@02R-100", err::kInvalidCall},
      {"@02M0002", err::kInvalidCall},               // start below 1
      {"@02M01-1", err::kInvalidCall},               // negative length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The same error must come out of both Substitui and pValorDefeito.
    e = ErrorOf([&] { job->Substitui(c.expression); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.number);
    e = ErrorOf([&] { job->pValorDefeito("fn{=" + c.expression + "}"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.number);
  }
}

// A reference needs "@" and then exactly six characters: two for the row, one capital letter, two
// and two for the counts. Anything shorter or non-numeric keeps the "@" as text, and scanning
// resumes at the next "@".
TEST_F(MacrosTest, AtSignThatStartsNoReferenceStaysText) {
  struct Case {
    std::string expression;
    std::string result;
  } cases[] = {
      {"vendas@empresa.pt", "vendas@empresa.pt"},
      {"@", "@"},
      {"a @ b", "a @ b"},
      {"@AAL0300", "@AAL0300"},                   // row is not a number
      {"@02X00xx", "@02X00xx"},                   // nor the unused numbers
      {"abc@02L03", "abc@02L03"},                 // cut short
      {"@02L030", "@02L030"},
      {"@@02L0300", "@ABC"},                      // the second "@" starts one
      {"x@02L0300@", "xABC@"},
      {"@ 2L 3 0 e @02R0200", "ABC e EF"},
      {"para: @02X0000@empresa.pt", "para: ABCDEF@empresa.pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(job->Substitui(c.expression), c.result);
    EXPECT_EQ(job->pValorDefeito("fn{=" + c.expression + "}"), c.result);
  }
}

// Substituted values are not scanned again. Example: row 1 is "@01X0000", so @01L03 gives its
// first three characters, "@01", and not another lookup.
TEST_F(MacrosTest, RowValuesAreNotScannedAgain) {
  // An e-mail address, and a value that looks like a reference.
  Element("txtCampo", 1)->text = "maria@02X0000.pt";
  EXPECT_EQ(job->Substitui("[@01X0000]"), "[maria@02X0000.pt]");
  Element("txtCampo", 1)->text = "@01X0000";
  EXPECT_EQ(job->Substitui("@01X0000-@01L0300"), "@01X0000-@01");
  EXPECT_EQ(job->Substitui("sem referências"), "sem referências");

  // Many references in one expression.
  std::string mil;
  // 5000 references of 8 characters each, each giving "A".
  for (int i = 0; i < 5000; ++i) mil += "@02L0100";
  EXPECT_EQ(job->Substitui(mil), std::string(5000, 'A'));

  // A row value with "@" inside a query literal is data.
  Element("txtCampo", 1)->text = "o'neil@empresa.pt";
  log.Clear();
  job->pValorDefeito("fn{SELECT Nome FROM Contactos WHERE Email = '@01X0000'}");
  EXPECT_EQ(Queries(), (Calls{"Ligacao1.ExecutarConsulta(|SELECT Nome FROM Contactos WHERE Email = "
                              "'o''neil@empresa.pt'|True|0)"}));
}

// Doubling happens only when the reference sits inside a quoted literal of a query. An already
// escaped '' does not end the literal. Example: the left 3 of "O'Brien" is "O'B", which becomes
// "O''B".
TEST_F(MacrosTest, RowValueInsideAQueryLiteralHasItsQuotesDoubled) {
  Element("txtCampo", 2)->text = "O'Brien";
  Element("txtCampo", 1)->text = "12";
  struct Case {
    std::string line;
    std::string query;
  } cases[] = {
      {"fn{SELECT Codigo FROM Clientes WHERE Nome = '@02X0000'}",
       "SELECT Codigo FROM Clientes WHERE Nome = 'O''Brien'"},
      {"fn{SELECT Nome FROM Clientes WHERE Codigo = @01X0000}",
       "SELECT Nome FROM Clientes WHERE Codigo = 12"},
      {"fn{SELECT 1 WHERE a = 'it''s' AND b = '%@02L0300%' AND c = @01X0000}",
       "SELECT 1 WHERE a = 'it''s' AND b = '%O''B%' AND c = 12"},
      // outside a literal the value stays as written
      {"fn{SELECT @02X0000}", "SELECT O'Brien"},
  };
  for (const Case& c : cases) {
    log.Clear();
    job->pValorDefeito(c.line);
    EXPECT_EQ(Queries(), (Calls{"Ligacao1.ExecutarConsulta(|" + c.query + "|True|0)"}));
  }
  // Only queries are escaped.
  EXPECT_EQ(job->pValorDefeito("fn{='@02X0000'}"), "'O'Brien'");
  EXPECT_EQ(job->Substitui("'@02X0000'"), "'O'Brien'");
}

// The keywords ignore case and surrounding spaces, but other lines come back exactly as written.
// The month keywords do not pad the month, as in "01-5-2024", while the year keywords do. An empty
// or blank line gives the current date and time. 2000 is a leap year and 1900 is not.
TEST_F(MacrosTest, DateKeywordsGiveTheirDays) {
  struct Case {
    Date now;
    std::string line;
    std::string text;
  } cases[] = {
      {MakeDate(2024, 5, 7), "PRIMEIRODIAMES", "01-5-2024"},
      {MakeDate(2024, 5, 7), "ULTIMODIAMES", "31-5-2024"},
      {MakeDate(2024, 6, 7), "ultimodiames", "30-6-2024"},
      {MakeDate(2024, 2, 7), "ULTIMODIAMES", "29-2-2024"},  // a leap year
      {MakeDate(2023, 2, 7), "ULTIMODIAMES", "28-2-2023"},
      {MakeDate(2000, 2, 7), "ULTIMODIAMES", "29-2-2000"},
      {MakeDate(1900, 2, 7), "ULTIMODIAMES", "28-2-1900"},
      {MakeDate(2024, 9, 7), "ULTIMODIAMES", "30-9-2024"},
      {MakeDate(2024, 12, 7), "ULTIMODIAMES", "31-12-2024"},
      {MakeDate(2024, 5, 7), "  primeirodiaano  ", "01-01-2024"},
      {MakeDate(2024, 5, 7), "UltimoDiaAno", "31-12-2024"},
      {MakeDate(2024, 5, 7, 10, 30, 0), "DATAHOJE", "07-05-2024 10:30:00"},
      {MakeDate(2024, 5, 7, 10, 30, 0), "", "07-05-2024 10:30:00"},
      {MakeDate(2024, 5, 7, 10, 30, 0), "   ", "07-05-2024 10:30:00"},
      {MakeDate(2024, 5, 7), "15-08-2024", "15-08-2024"},
      {MakeDate(2024, 5, 7), " PRIMEIRODIA", " PRIMEIRODIA"},
  };
  for (const Case& c : cases) {
    clock.Set(c.now);
    EXPECT_EQ(job->pDataDefeito(c.line), c.text) << c.line;
  }
}

// Under each date order and separator, pDataDefeitoData gives the same day, and the text form uses
// the user's order.
TEST_F(MacrosTest, DateKeywordsGiveTheSameDayUnderEveryDateOrder) {
  clock.Set(MakeDate(2024, 5, 7, 10, 30, 0));
  struct Order {
    DateOrder order;
    const char* separator;
    const char* first;  // PRIMEIRODIAMES as text
  } orders[] = {
      {DateOrder::DayMonthYear, "-", "01-5-2024"},
      {DateOrder::MonthDayYear, "/", "5/01/2024"},
      {DateOrder::YearMonthDay, ".", "2024.5.01"},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.first);
    regional.dateOrder = o.order;
    regional.dateSeparator = o.separator;
    EXPECT_EQ(job->pDataDefeito("PRIMEIRODIAMES"), o.first);
    struct Case {
      const char* line;
      Date date;
    } cases[] = {
        {"PRIMEIRODIAMES", MakeDate(2024, 5, 1)},
        {"ULTIMODIAMES", MakeDate(2024, 5, 31)},
        {"PRIMEIRODIAANO", MakeDate(2024, 1, 1)},
        {"ULTIMODIAANO", MakeDate(2024, 12, 31)},
        {"DATAHOJE", MakeDate(2024, 5, 7, 10, 30, 0)},
        {"", MakeDate(2024, 5, 7, 10, 30, 0)},
        {"2024-08-15", MakeDate(2024, 8, 15)},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(job->pDataDefeitoData(c.line), c.date) << c.line;
      // The text reads back as the same day in the user's order.
      EXPECT_EQ(CDate(Variant(job->pDataDefeito(c.line)), regional), c.date) << c.line;
    }
  }
}

// Bare numbers and an out-of-range year raise kTypeMismatch. A clock serial far outside the
// calendar makes every keyword, the blank line and ANOCORRENTE raise kOverflow.
TEST_F(MacrosTest, DateLinesThatAreNoDatesAndExtremeClocksRaiseErrors) {
  // A bare number is not a date.
  for (const char* line : {"2024", "310324", "15-08-99999"}) {
    auto e = ErrorOf([&] { job->pDataDefeitoData(line); });
    ASSERT_TRUE(e) << line;
    EXPECT_EQ(e->Number(), err::kTypeMismatch) << line;
  }
  // A clock far outside the calendar overflows with an error, not silently.
  for (double serial : {1e300, -1e300, 1e15}) {
    clock.Set(Date{serial});
    for (const char* line : {"PRIMEIRODIAMES", "ULTIMODIAMES", "DATAHOJE", ""}) {
      auto e = ErrorOf([&] { job->pDataDefeito(line); });
      ASSERT_TRUE(e) << line;
      EXPECT_EQ(e->Number(), err::kOverflow) << line;
    }
    auto e = ErrorOf([&] { job->pValorDefeito("fn{ANOCORRENTE}"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), err::kOverflow);
    // A line that is a date needs no clock.
    EXPECT_EQ(job->pDataDefeito("15-08-2024"), "15-08-2024");
  }
}

}  // namespace
}  // namespace tarvonel::testing
