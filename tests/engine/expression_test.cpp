// Template expressions parsed and evaluated against a fixed scope: one row,
// a few parameters, page 2 of 5, printed on 17-05-2024, Portuguese formats.
#include "engine/expr/expression.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/template/template_loader.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace {

// A scope with fixed answers. Column and parameter names are matched after upper-casing, so
// "Vendas.Total" and "VENDAS.TOTAL" hit the same entry. An unknown column throws std::logic_error,
// and an unknown parameter throws std::out_of_range from at(). Neither is the engine's Error, so a
// stray reference fails the test loudly instead of looking like an expected fault. Aggregate is
// not overridden here.
class FixedScope : public ExpressionScope {
 public:
  Regional formats = Regional::Portuguese();
  // QUANTIDADE is 0 for the division-by-zero and short-circuit cases, NOTA is Null for the null
  // cases, and NOME carries leading and trailing blanks for Trim.
  std::map<std::string, Variant> columns{
      {"VENDAS.TOTAL", 1234.5},
      {"VENDAS.QUANTIDADE", int32_t{0}},
      {"VENDAS.LINHAS", int32_t{3}},
      {"VENDAS.DATA", MakeDate(2024, 3, 1)},
      {"VENDAS.NOTA", Null{}},
      {"VENDAS.ANULADO", int32_t{1}},
      {"CLIENTES.NOME", "  Maria João Magalhães "},
      {"CLIENTES.CODIGO", "C0001"},
  };
  // CLIENTES starts as Array(1, 2). The constructor then fills its elements 1 and 2, which the "&"
  // case joins as "C0001, C0002".
  std::map<std::string, Variant> params{{"CLIENTE", "C0001"}, {"CLIENTES", Array(1, 2)}, {"VAZIO", Null{}}};
  // Mutable so that the const Aggregate override in TotalsScope can record each call it receives.
  mutable std::vector<std::string> aggregates;

  FixedScope() {
    Array& a = params["CLIENTES"].AsArray();
    a[1] = "C0001";
    a[2] = "C0002";
  }
  const Regional& Formats() const override { return formats; }
  Variant Column(const ColumnRef& c) const override {
    const auto it = columns.find(text::UCase(c.Text()));
    if (it == columns.end()) throw std::logic_error("no column " + c.Text());
    return it->second;
  }
  Variant Parameter(const std::string& name) const override { return params.at(text::UCase(name)); }
  int32_t PageNumber() const override { return 2; }
  int32_t TotalPages() const override { return 5; }
  Date PrintDate() const override { return MakeDate(2024, 5, 17); }
};

// A scope that gives each total the value of its argument in this row, times 10.
class TotalsScope : public FixedScope {
 public:
  // Records each call as its key plus its level, then evaluates the call's argument in this row.
  // Null passes through as Null; anything else is converted with CDbl and multiplied by 10.
  // Example: Sum(Vendas.Total * 2) reads 2469 and returns 24690. RunningCount(), which has no
  // argument, comes out as 10.
  Variant Aggregate(const AggregateCall& call) const override {
    aggregates.push_back(call.Key() + " over " + call.over);
    const Variant v = call.Value(*this);
    return v.IsNull() ? Variant(Null{}) : Variant(CDbl(v, formats) * 10);
  }
};

Expression Parse(const std::string& text) { return Expression::Parse(text, "t.rpt", {3, 10}); }

// One static scope is shared by every parameterised case; FixedScope's answers are fixed, so the
// order of cases does not matter.
Variant Eval(const std::string& text) {
  static const FixedScope scope;
  return Parse(text).Evaluate(scope);
}

struct ValueCase {
  const char* expression;
  Variant expected;
};
// Lets googletest print a case by its expression text instead of dumping the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.expression; }
class Evaluates : public testing::TestWithParam<ValueCase> {};

// The type is checked apart from the value, so an Int32 7 and a Double 7.0 are told apart even if
// the two would compare equal.
TEST_P(Evaluates, ToTheExpectedValueAndType) {
  const Variant v = Eval(GetParam().expression);
  EXPECT_EQ(v.Type(), GetParam().expected.Type()) << GetParam().expression;
  EXPECT_EQ(v, GetParam().expected) << GetParam().expression;
}

// Example: "1 + 2 & 3" adds first, giving 3 & 3 = "33". "2147483647 + 1" leaves the Int32 range
// and is expected as the Double 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Precedence, Evaluates,
    testing::Values(ValueCase{"1 + 2 * 3", int32_t{7}}, ValueCase{"(1 + 2) * 3", int32_t{9}},
                    ValueCase{"10 - 4 - 3", int32_t{3}}, ValueCase{"2 * 3 mod 4", int32_t{2}},
                    ValueCase{"-2 * -3", int32_t{6}}, ValueCase{"7 / 2", 3.5},
                    ValueCase{"1 + 2 & 3", "33"},  // arithmetic before &
                    ValueCase{"\"a\" & 1 = \"a1\"", true},  // & before comparisons
                    ValueCase{"not 1 > 2 and 3 > 2", true}, ValueCase{"true or false and false", true},
                    ValueCase{"if 1 > 2 then \"a\" else if 2 > 1 then \"b\" else \"c\"", "b"},
                    ValueCase{"\"x\" & if Vendas.Anulado = 1 then \"!\" else \"\"", "x!"},
                    ValueCase{"2147483647 + 1", 2147483648.0}));  // whole numbers widen, never wrap

// A date minus a date gives days: 1 March 2024 less 1 February 2024 is 29.0, since 2024 is a leap
// year. A date plus 30 gives 31 March. "Abc" sorts before "abc", so text comparison here is
// case-sensitive. The Int32 1 in Anulado counts as true next to "and".
INSTANTIATE_TEST_SUITE_P(
    Types, Evaluates,
    testing::Values(ValueCase{"Vendas.Total * 2", 2469.0}, ValueCase{"Vendas.Linhas + 1", int32_t{4}},
                    ValueCase{"\"ab\" + \"cd\"", "abcd"}, ValueCase{"Vendas.Data + 30", MakeDate(2024, 3, 31)},
                    ValueCase{"Vendas.Data - Date(2024, 2, 1)", 29.0},
                    ValueCase{"Date(\"2024-05-17\") = PrintDate", true},
                    ValueCase{"Vendas.Data < PrintDate", true}, ValueCase{"\"Abc\" < \"abc\"", true},
                    ValueCase{"?Cliente = Clientes.Codigo", true}, ValueCase{"\"Clientes: \" & ?Clientes", "Clientes: C0001, C0002"},
                    ValueCase{"1.5e3", 1500.0}, ValueCase{"Vendas.Anulado and true", true}));

// Null follows three-valued logic here. Null and false is false, Null or true is true, and Null
// and true stays Null. "&" treats Null as empty text, and an if whose condition is Null takes the
// else branch.
INSTANTIATE_TEST_SUITE_P(
    Nulls, Evaluates,
    testing::Values(ValueCase{"Vendas.Nota + 1", Null{}}, ValueCase{"Vendas.Nota = Vendas.Nota", Null{}},
                    ValueCase{"\"[\" & Vendas.Nota & \"]\"", "[]"}, ValueCase{"Upper(Vendas.Nota)", Null{}},
                    ValueCase{"Vendas.Nota > 1 and false", false}, ValueCase{"Vendas.Nota > 1 or true", true},
                    ValueCase{"Vendas.Nota > 1 and true", Null{}}, ValueCase{"not Vendas.Nota", Null{}},
                    ValueCase{"if Vendas.Nota > 1 then 1 else 2", int32_t{2}},
                    ValueCase{"IsNull(Vendas.Nota)", true}, ValueCase{"IfNull(Vendas.Nota, \"-\")", "-"},
                    ValueCase{"IfNull(?Vazio, 0) + 1", int32_t{1}}));

// Lazy branches: the side not taken is never evaluated.
INSTANTIATE_TEST_SUITE_P(
    ShortCircuit, Evaluates,
    testing::Values(ValueCase{"if Vendas.Quantidade = 0 then 0 else Vendas.Total / Vendas.Quantidade", int32_t{0}},
                    ValueCase{"Vendas.Quantidade <> 0 and Vendas.Total / Vendas.Quantidade > 1", false},
                    ValueCase{"Vendas.Quantidade = 0 or Vendas.Total / Vendas.Quantidade > 1", true}));

// Positions and lengths count characters, not UTF-8 bytes. "João" has length 4, Mid("Conceição",
// 6, 2) is "iç", and InStr is 1-based. A number given to Len is read as text: 3 * 100 gives "300",
// length 3.
INSTANTIATE_TEST_SUITE_P(
    TextFunctions, Evaluates,
    testing::Values(ValueCase{"Upper(\"ação\")", "AÇÃO"}, ValueCase{"lower(\"ÁGUA\")", "água"},
                    ValueCase{"Trim(Clientes.Nome)", "Maria João Magalhães"},
                    ValueCase{"Left(Trim(Clientes.Nome), 5)", "Maria"}, ValueCase{"Right(\"Conceição\", 4)", "ição"},
                    ValueCase{"Mid(\"Conceição\", 6, 2)", "iç"}, ValueCase{"Length(\"João\")", int32_t{4}},
                    ValueCase{"Len(Vendas.Linhas * 100)", int32_t{3}},
                    ValueCase{"Replace(\"a-b-c\", \"-\", \"/\")", "a/b/c"},
                    ValueCase{"InStr(\"Magalhães\", \"lh\")", int32_t{5}}));

// Regional formats are the Portuguese ones in this scope.
INSTANTIATE_TEST_SUITE_P(
    Formats, Evaluates,
    testing::Values(ValueCase{"FormatNumber(Vendas.Total)", "1.234,50"},
                    ValueCase{"FormatNumber(1234567.891, 1)", "1.234.567,9"},
                    ValueCase{"FormatNumber(-0.004, 2)", "0,00"}, ValueCase{"Text(Vendas.Total)", "1234,5"},
                    ValueCase{"\"Total: \" & Vendas.Total", "Total: 1234,5"},
                    ValueCase{"FormatDate(Vendas.Data)", "01-03-2024"},
                    ValueCase{"FormatDate(Vendas.Data, \"dd/mm/yy\")", "01/03/24"},
                    ValueCase{"FormatDate(\"17-05-2024\", \"yyyy.m.d\")", "2024.5.17"},
                    ValueCase{"\"Impresso em \" & PrintDate", "Impresso em 17-05-2024"},
                    ValueCase{"ToNumber(\"1.234,5\") * 2", 2469.0}, ValueCase{"Round(2.675, 2)", 2.68},
                    ValueCase{"Round(-2.5)", -3.0}, ValueCase{"Abs(-3)", int32_t{3}},
                    ValueCase{"Year(Vendas.Data) * 100 + Month(Vendas.Data)", int32_t{202403}},
                    ValueCase{"true & \"\"", "Verdadeiro"}));

// Half away from zero, as the decimal text reads; a value with no decimals
// to round is itself, however large.
INSTANTIATE_TEST_SUITE_P(
    Rounding, Evaluates,
    testing::Values(ValueCase{"Round(1e307, 2)", 1e307}, ValueCase{"Round(-1e307, 15)", -1e307},
                    ValueCase{"Round(1.7976931348623157e308)", 1.7976931348623157e308},
                    ValueCase{"Round(4503599627370497.0, 2)", 4503599627370497.0},
                    ValueCase{"Round(0.125, 2)", 0.13},
                    ValueCase{"Round(-0.125, 2)", -0.13}, ValueCase{"Round(2.5)", 3.0},
                    ValueCase{"Round(Vendas.Linhas, 2)", int32_t{3}},
                    // Fixed decimals print every digit: 308 of them, 102 separators and the decimals.
                    ValueCase{"Len(FormatNumber(2e307, 2))", int32_t{308 + 102 + 3}},
                    ValueCase{"Len(Text(-2e307, 15))", int32_t{1 + 308 + 102 + 16}}));

// The scope answers page 2 of 5, so the two are never equal.
INSTANTIATE_TEST_SUITE_P(
    Pages, Evaluates,
    testing::Values(ValueCase{"\"Página \" & PageNumber & \" de \" & TotalPages", "Página 2 de 5"},
                    ValueCase{"PageNumber = TotalPages", false}));

// Uses its own scope, not Eval's shared one, so changing the separators and date order does not
// leak into other cases.
TEST(Expression, OtherRegionalSettingsChangeTheFormats) {
  FixedScope scope;
  scope.formats.decimalSeparator = ".";
  scope.formats.thousandsSeparator = ",";
  scope.formats.dateOrder = DateOrder::YearMonthDay;
  scope.formats.dateSeparator = "/";
  EXPECT_EQ(Parse("FormatNumber(Vendas.Total) & \" \" & FormatDate(Vendas.Data)").Evaluate(scope).AsString(),
            "1,234.50 2024/03/01");
}

// where is the whole "coluna N" text that the Error's description must carry.
struct ErrorCase {
  const char* expression;
  int32_t number;
  const char* where;  // "coluna C" on line 3; the expression starts at column 10
  const char* message;
};
class FailsToEvaluate : public testing::TestWithParam<ErrorCase> {};

// The message must match exactly, prefix included. Example: the "/" in "Vendas.Total /
// Vendas.Quantidade" is at offset 13, so "coluna 23".
TEST_P(FailsToEvaluate, WithTheFaultAndWhereItIs) {
  const ErrorCase& c = GetParam();
  try {
    Eval(c.expression);
    FAIL() << c.expression;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), c.number);
    EXPECT_EQ(e.Description(), std::string("Erro na expressão \"") + c.expression + "\" (t.rpt, linha 3, " +
                                   c.where + "): " + c.message);
  }
}

// Operator faults point at the operator ("+" at offset 10 gives column 20; "*" in "1e300 * 1e300"
// at offset 6 gives column 16). Function faults point at the call's start, column 10. Sum is
// evaluated against FixedScope, which does not override Aggregate, so it fails with the key shown
// upper-cased.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailsToEvaluate,
    testing::Values(
        ErrorCase{"Vendas.Total / Vendas.Quantidade", tarvonel::err::kDivisionByZero, "coluna 23", "divisão por zero"},
        ErrorCase{"1 + (5 mod 0)", tarvonel::err::kDivisionByZero, "coluna 17", "divisão por zero"},
        ErrorCase{"\"Total: \" + Vendas.Total", tarvonel::err::kTypeMismatch, "coluna 20",
                  "não se pode somar um texto e um número; para juntar textos use &"},
        ErrorCase{"Vendas.Data > \"2024\"", tarvonel::err::kTypeMismatch, "coluna 22", "não se pode comparar uma data com um texto"},
        ErrorCase{"Clientes.Nome and true", tarvonel::err::kTypeMismatch, "coluna 24",
                  "esperado um valor lógico (verdadeiro ou falso), encontrado um texto"},
        ErrorCase{"Left(\"abc\", -1)", tarvonel::err::kInvalidCall, "coluna 10",
                  "esperado um número inteiro não negativo (número de caracteres), encontrado -1"},
        ErrorCase{"FormatDate(\"amanhã\")", tarvonel::err::kTypeMismatch, "coluna 10", "esperado uma data, encontrado um texto \"amanhã\""},
        ErrorCase{"Date(2024, 2, 30)", tarvonel::err::kInvalidCall, "coluna 10", "não existe a data 2024-2-30"},
        ErrorCase{"1e300 * 1e300", tarvonel::err::kOverflow, "coluna 16", "o resultado excede a capacidade de um número"},
        ErrorCase{"Round(2.5, -1)", tarvonel::err::kInvalidCall, "coluna 10",
                  "esperado entre 0 e 15 casas decimais, encontrado -1"},
        ErrorCase{"Round(2.5, 16)", tarvonel::err::kInvalidCall, "coluna 10",
                  "esperado entre 0 e 15 casas decimais, encontrado 16"},
        ErrorCase{"FormatNumber(2.5, 1e300)", tarvonel::err::kInvalidCall, "coluna 10",
                  "esperado entre 0 e 15 casas decimais, encontrado 1E+300"},
        ErrorCase{"Text(2.5, 0.5)", tarvonel::err::kInvalidCall, "coluna 10",
                  "esperado entre 0 e 15 casas decimais, encontrado 0,5"},
        ErrorCase{"Sum(Vendas.Total)", tarvonel::err::kInvalidCall, "coluna 10",
                  "o total Sum(VENDAS.TOTAL) não tem valor neste relatório"}));

// Holds accepts true or a non-zero number. Zero and Null do not hold, and text raises
// kTypeMismatch with the condition's own message.
TEST(Expression, ConditionsHoldOnTrueAndNonZeroOnly) {
  const FixedScope scope;
  EXPECT_TRUE(Parse("Vendas.Anulado").Holds(scope));
  EXPECT_FALSE(Parse("Vendas.Quantidade").Holds(scope));
  EXPECT_FALSE(Parse("Vendas.Nota > 0").Holds(scope));
  try {
    Parse("Clientes.Codigo").Holds(scope);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kTypeMismatch);
    EXPECT_EQ(e.Description(), "Erro na expressão \"Clientes.Codigo\" (t.rpt, linha 3, coluna 10): a condição deve "
                               "ser verdadeira ou falsa, encontrado um texto");
  }
}

// Aggregates() lists the calls in the order they appear. The key ignores case and spacing but
// includes the level, so the same Sum without "Cliente" gets a different key. Evaluating in
// TotalsScope gives 24690 + 10 + Null, which is Null because Count's argument is Null; without
// Count the result is 24700.
TEST(Expression, TotalsAreLeftToTheScopeWithTheirLevelAndRowValue) {
  const Expression e = Parse("Sum(Vendas.Total * 2, \"Cliente\") + runningcount() + Count(Vendas.Nota)");
  const auto calls = e.Aggregates();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]->kind, AggregateKind::Sum);
  EXPECT_FALSE(calls[0]->running);
  EXPECT_EQ(calls[0]->over, "Cliente");
  EXPECT_EQ(calls[1]->Name(), "RunningCount");
  EXPECT_FALSE(calls[1]->HasArgument());
  EXPECT_EQ(calls[0]->Key(), Parse("sum( vendas.total*2 ,\"Cliente\")").Aggregates()[0]->Key());
  EXPECT_NE(calls[0]->Key(), Parse("Sum(Vendas.Total * 2)").Aggregates()[0]->Key());
  TotalsScope scope;
  // 2469 * 10 + 1 * 10 + Null: Null.
  EXPECT_TRUE(e.Evaluate(scope).IsNull());
  EXPECT_EQ(Parse("Sum(Vendas.Total * 2, \"Cliente\") + RunningCount()").Evaluate(scope), Variant(24700.0));
}

// Bind fixes every row value at once, so the later change to CLIENTES.CODIGO is not seen; only the
// page values are read at Evaluate. In the guarded case the untaken division never raises. In the
// failing one the raised fault keeps its original column: "/" at offset 25, so 35.
TEST(Expression, BindLeavesOnlyThePagesForLater) {
  FixedScope row;
  const Expression e = Parse("Clientes.Codigo & \": página \" & PageNumber & \" de \" & TotalPages");
  EXPECT_TRUE(e.DependsOnPages());
  const Expression bound = e.Bind(row);
  row.columns["CLIENTES.CODIGO"] = "C0999";  // the row has moved on
  EXPECT_EQ(bound.Evaluate(row).AsString(), "C0001: página 2 de 5");
  EXPECT_FALSE(Parse("Clientes.Codigo & PrintDate").DependsOnPages());
  // A fault in a branch that is not taken stays silent; one that is taken is raised as it was.
  const Expression guarded = Parse("if PageNumber > 10 then 1 / Vendas.Quantidade else PageNumber");
  EXPECT_EQ(guarded.Bind(row).Evaluate(row), Variant(int32_t{2}));
  const Expression failing = Parse("if PageNumber > 1 then 1 / Vendas.Quantidade else PageNumber");
  try {
    failing.Bind(row).Evaluate(row);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kDivisionByZero);
    EXPECT_NE(e.Description().find("coluna 35): divisão por zero"), std::string::npos) << e.Description();
  }
}

// The limit counts nesting, not length. 100000 opening parentheses, 100000 unary minuses and a
// flat chain of 100000 "+1" are all refused with kInvalidTemplate, while 300 nested parentheses
// still evaluate.
TEST(Expression, DeepExpressionsAreRefusedBeforeTheyExhaustTheStack) {
  std::string sum = "1";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  for (const std::string& text : {std::string(100000, '(') + "1", std::string(100000, '-') + "1", sum}) {
    try {
      Parse(text);
      FAIL() << text.substr(0, 20);
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kInvalidTemplate);
      EXPECT_NE(e.Description().find("menos de 400 níveis"), std::string::npos) << e.Description();
    }
  }
  EXPECT_EQ(Eval(std::string(300, '(') + "1" + std::string(300, ')')), Variant(int32_t{1}));
}

TEST(Expression, ReferencesNameEveryColumnParameterAndPageValue) {
  const Expression e = Parse("T.a & ?P &\n PageNumber");
  const auto& refs = e.References();
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].kind, ExpressionReference::Kind::Column);
  EXPECT_EQ(refs[0].column, (ColumnRef{"T", "a"}));
  EXPECT_EQ(refs[0].pos.column, 10);
  EXPECT_EQ(refs[1].parameter, "P");
  EXPECT_EQ(refs[1].pos.column, 16);
  EXPECT_EQ(refs[2].kind, ExpressionReference::Kind::PageNumber);
  EXPECT_EQ(refs[2].pos.line, 4);
  EXPECT_EQ(refs[2].pos.column, 2);
}

struct SyntaxCase {
  const char* expression;
  int column;  // on line 3, the expression starting at column 10
  const char* message;
};
class Malformed : public testing::TestWithParam<SyntaxCase> {};

// Syntax faults surface from Parse itself, as kInvalidTemplate with the "Modelo inválido" prefix
// rather than the evaluation-error prefix.
TEST_P(Malformed, IsATemplateErrorAtItsColumn) {
  const SyntaxCase& c = GetParam();
  try {
    Parse(c.expression);
    FAIL() << c.expression;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kInvalidTemplate);
    EXPECT_EQ(e.Description(),
              "Modelo inválido t.rpt, linha 3, coluna " + std::to_string(c.column) + ": " + c.message);
  }
}

// At the end of the text the column is 10 plus its length: "(1 + 2" ends at 16, and "1 +" ends at
// 13. A missing ")" or an unclosed quote also names the column where the pair opened.
INSTANTIATE_TEST_SUITE_P(
    Syntax, Malformed,
    testing::Values(
        SyntaxCase{"", 10, "esperado: uma expressão, encontrado o fim da expressão"},
        SyntaxCase{"1 +", 13,
                   "esperado: um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\"), "
                   "encontrado o fim da expressão"},
        SyntaxCase{"(1 + 2", 16, "esperado: \")\" a fechar o \"(\" da coluna 10, encontrado o fim da expressão"},
        SyntaxCase{"1 2", 12, "esperado: um operador ou o fim da expressão, encontrado \"2\""},
        SyntaxCase{"\"Página \" & PageNumber & \" de", 39, "esperado: as aspas (\") que fecham o texto aberto na coluna 35"},
        SyntaxCase{"Vendas.Total ; 2", 23,
                   "esperado: um valor ou um operador (& + - * / = <> < <= > >= and or not), encontrado \";\""},
        SyntaxCase{"Totl", 10,
                   "esperado: uma coluna \"Tabela.Coluna\", um parâmetro \"?Nome\", uma função seguida de \"(\", "
                   "PageNumber, TotalPages ou PrintDate, encontrado \"Totl\""},
        SyntaxCase{"Soma(Vendas.Total)", 10, "esperado: uma função conhecida, encontrado \"Soma\""},
        SyntaxCase{"Left(\"abc\")", 10, "esperado: 2 argumentos em \"Left\", encontrado 1"},
        SyntaxCase{"Mid(\"abc\")", 10, "esperado: 2 ou 3 argumentos em \"Mid\", encontrado 1"},
        SyntaxCase{"Upper(\"a\", \"b\"", 24, "esperado: \",\" ou \")\" a fechar o \"(\" da coluna 15, encontrado o fim da expressão"},
        SyntaxCase{"if 1 > 0 then 1", 25, "esperado: \"else\" depois do valor de \"then\", encontrado o fim da expressão"},
        SyntaxCase{"if 1 > 0 else 2", 19, "esperado: \"then\" depois da condição de \"if\", encontrado \"else\""},
        SyntaxCase{"Sum(Vendas.Total, Clientes.Nome)", 28,
                   "esperado: o nível do total entre aspas (\"report\", \"page\" ou o nome de um grupo)"},
        SyntaxCase{"Sum(Count())", 14, "esperado: um valor de cada linha em \"Sum\", encontrado outro total"},
        SyntaxCase{"Maximum()", 10, "esperado: 1 ou 2 argumentos em \"Maximum\", encontrado 0"},
        SyntaxCase{"? 1", 11, "esperado: o nome de um parâmetro depois de \"?\""},
        SyntaxCase{"1.", 12, "esperado: um algarismo depois do ponto decimal"},
        SyntaxCase{"1e999", 10, "esperado: um número que caiba num double, encontrado 1e999"},
        SyntaxCase{"1 + then", 14,
                   "esperado: um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\"), "
                   "encontrado \"then\""}));

}  // namespace
}  // namespace tarvonel::engine
