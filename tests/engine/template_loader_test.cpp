/*
 * Checks how the template loader behaves on bad input and on good input. One parameterised fixture
 * loads each broken file and expects an Error numbered kInvalidTemplate. The error's description
 * must match exactly: the path, then the line and column, then the expected-versus-found message,
 * so every wording and position is pinned. Three instantiations share that fixture and test body,
 * grouped by theme: file syntax and statements, business-document options, and expressions. Plain
 * tests then parse an inline template and two demo files and inspect the resulting Template. They
 * also check how orientation turns the paper and which error a missing file raises.
 */
#include "engine/template/template_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/expr/expression.h"
#include "engine/layout/label_sheet.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace {

// Turns the REPORTRT_FIXTURES macro into a string. Each broken case builds its path as this
// directory plus "/broken/" plus the file name, and the missing-file test looks for a name under
// it.
std::string Fixtures() { return REPORTRT_FIXTURES; }

// "1" followed by these 400 zeros is past the largest double quoted in the messages, 1,7E+308.
// "-0." followed by them and then "1" is below the smallest one, 4,9E-324. The overflow and
// underflow cases are both built from this one string.
const std::string kZeros(400, '0');  // more digits than a double holds
// Directory of the demo templates that the whole-file tests load by name.
std::string Demo() { return REPORTRT_DEMO; }

// One broken fixture and the exact error it must raise; `where` and `message` are spliced into the
// expected description.
struct BrokenCase {
  // File name under broken/. It also yields the test's name once the extension is cut.
  const char* file;
  const char* where;    // "linha L, coluna C"
  std::string message;  // what was expected
};

// Empty fixture type; each of the three instantiations below runs the single TEST_P on it.
class BrokenTemplate : public testing::TestWithParam<BrokenCase> {};

// Any successful load is a failure. Only an exception derived from Error is inspected; any other
// exception escapes, and gtest reports it as a failure.
TEST_P(BrokenTemplate, NamesFileLineColumnAndWhatWasExpected) {
  const BrokenCase& c = GetParam();
  const std::string path = Fixtures() + "/broken/" + c.file;
  try {
    // The returned Template is discarded because only the throw matters.
    LoadTemplate(path);
    // FAIL returns from the test body, so the expectations in the catch block are never reached
    // after a wrong load.
    FAIL() << "loaded " << c.file;
  } catch (const Error& e) {
    // Every broken case shares one error number, so the cases differ only in the text checked
    // next.
    EXPECT_EQ(e.Number(), err::kInvalidTemplate);
    // For bad_escape.rpt the expected text is "Modelo inválido " + Fixtures() +
    // "/broken/bad_escape.rpt, linha 2, coluna 15: esperado: ...". The comparison is of the whole
    // string, so a change of path form, spacing or wording in the loader breaks the case.
    EXPECT_EQ(e.Description(), "Modelo inválido " + path + ", " + c.where + ": " + c.message);
  }
}

// Syntax, statement and value errors. Where a message lists alternatives, their order is pinned
// too. Both unknown-sheet cases, for example, end with exactly five similar known names in a set
// order.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenTemplate,
    testing::Values(
        BrokenCase{"bad_escape.rpt", "linha 2, coluna 15",
                   "esperado: \\\", \\\\, \\n ou \\t, encontrado \"\\é\""},
        BrokenCase{"bad_default_date.rpt", "linha 4, coluna 11",
                   "esperado: uma data \"aaaa-mm-dd\" (valor por omissão), encontrado \"31-02-2024\""},
        BrokenCase{"custom_without_size.rpt", "linha 2, coluna 1",
                   "esperado: \"custom-size\" com largura e altura para o papel 256 (medida própria)"},
        BrokenCase{"default_too_small.rpt", "linha 4, coluna 11",
                   "esperado: um número que caiba num double (zero ou, em valor absoluto, entre 4,9E-324 e "
                   "1,7E+308), encontrado -0." + kZeros + "1"},
        BrokenCase{"font_size_too_large.rpt", "linha 7, coluna 26",
                   "esperado: um número entre 1 e 400 (o tamanho em pontos), encontrado 1" + kZeros},
        BrokenCase{"group_key_undeclared_table.rpt", "linha 4, coluna 6",
                   "esperado: uma tabela declarada com \"table\", encontrado \"Artigos\""},
        BrokenCase{"group_name_twice.rpt", "linha 6, coluna 7",
                   "esperado: um nome de grupo novo, \"cliente\" já existe"},
        BrokenCase{"group_unknown_statement.rpt", "linha 5, coluna 3",
                   "esperado: uma das instruções \"by\", \"by-formula\", \"keep-together\", \"repeat-header\", "
                   "\"new-page\", \"reset-page-number\", \"min-space\", \"footer-position\", \"header\" ou "
                   "\"footer\" em \"group\", encontrado \"sort\""},
        BrokenCase{"group_without_key.rpt", "linha 3, coluna 1",
                   "esperado: \"by\" com a chave do grupo em \"group\""},
        BrokenCase{"height_not_number.rpt", "linha 7, coluna 12",
                   "esperado: um número inteiro (a altura da secção em twips), encontrado \"abc\""},
        BrokenCase{"in_single_value.rpt", "linha 6, coluna 26",
                   "esperado: um parâmetro de valores múltiplos para \"in\", encontrado \"?Cliente\""},
        BrokenCase{"labels_first_position_off_sheet.rpt", "linha 4, coluna 3",
                   "esperado: uma posição de 1 a 24 (a folha tem 24 etiquetas), encontrado 25"},
        BrokenCase{"labels_off_the_paper.rpt", "linha 2, coluna 1",
                   "esperado: etiquetas que caibam no papel (11906 x 16838 twips), mas chegam a 12000 x 16784"},
        BrokenCase{"labels_overlapping.rpt", "linha 5, coluna 3",
                   "esperado: um passo pelo menos do tamanho da etiqueta (as etiquetas não se sobrepõem)"},
        BrokenCase{"labels_paper_in_page.rpt", "linha 4, coluna 3",
                   "esperado: as margens dentro da etiqueta em \"page\"; numa folha de etiquetas o papel é dado "
                   "em \"labels\""},
        BrokenCase{"labels_sheet_not_first.rpt", "linha 4, coluna 3",
                   "esperado: \"sheet\" como primeira instrução de \"labels\""},
        BrokenCase{"labels_text_position.rpt", "linha 7, coluna 3",
                   "esperado: um parâmetro numérico de um só valor, encontrado \"?Posicao\""},
        BrokenCase{"labels_unknown_sheet.rpt", "linha 3, coluna 9",
                   "esperado: uma folha de etiquetas conhecida, encontrado \"a4-3x9\"; parecidas: a4-3x8, a4-3x7, a4-2x7, a4-2x8, a4-2x4"},
        BrokenCase{"labels_unknown_vendor_sheet.rpt", "linha 3, coluna 9",
                   "esperado: uma folha de etiquetas conhecida, encontrado \"Avery L7106\"; parecidas: Avery L7166, "
                   "Avery L7159, Avery L7160, Avery L7161, Avery L7162"},
        BrokenCase{"labels_negative_corner_radius.rpt", "linha 4, coluna 17",
                   "esperado: um número entre 0 e 1e+06 (o raio dos cantos), encontrado -1"},
        BrokenCase{"labels_collate_with_value.rpt", "linha 5, coluna 11",
                   "esperado: o fim da linha depois de \"collate\", encontrado \"yes\""},
        BrokenCase{"labels_sheet_number.rpt", "linha 3, coluna 9",
                   "esperado: o nome de uma folha de etiquetas, como \"Avery L7160\", encontrado \"7160\""},
        BrokenCase{"labels_unknown_shape.rpt", "linha 4, coluna 9",
                   "esperado: \"rectangle\" ou \"round\", encontrado \"oval\""},
        BrokenCase{"labels_without_size.rpt", "linha 2, coluna 8",
                   "esperado: \"sheet\" ou \"label-size\" em \"labels\""},
        BrokenCase{"missing_argument.rpt", "linha 5, coluna 16",
                   "esperado: um número inteiro (a altura em twips) em \"box\", encontrado o fim da linha"},
        BrokenCase{"no_header.rpt", "linha 1, coluna 1",
                   "esperado: \"tarvonel-template 1\" no início do ficheiro"},
        BrokenCase{"not_utf8.rpt", "linha 2, coluna 8",
                   "esperado: texto em UTF-8"},
        BrokenCase{"number_too_large.rpt", "linha 3, coluna 18",
                   "esperado: um número que caiba num double (zero ou, em valor absoluto, entre 4,9E-324 e "
                   "1,7E+308), encontrado 1" + kZeros},
        BrokenCase{"open_block.rpt", "linha 4, coluna 1",
                   "esperado: \"}\" a fechar o bloco aberto na linha 2"},
        BrokenCase{"open_string.rpt", "linha 2, coluna 16",
                   "esperado: as aspas (\") que fecham o texto aberto na coluna 7"},
        BrokenCase{"paper_size_without_number.rpt", "linha 3, coluna 13",
                   "esperado: um número inteiro (o código do papel) em \"paper-size\", encontrado o fim da linha"},
        BrokenCase{"parameter_without_name.rpt", "linha 2, coluna 11",
                   "esperado: o nome do parâmetro em \"parameter\", encontrado \"{\""},
        BrokenCase{"password_stored.rpt", "linha 3, coluna 3",
                   "esperado: \"provider\", \"data-source\", \"catalog\" ou \"user\": o modelo não guarda palavras-passe"},
        BrokenCase{"running_unknown_summary.rpt", "linha 6, coluna 32",
                   "esperado: o resumo (\"sum\", \"count\", \"average\", \"minimum\" ou \"maximum\"), encontrado \"total\""},
        BrokenCase{"stray_character.rpt", "linha 2, coluna 14",
                   "esperado: uma palavra, um número, um texto entre aspas ou \"{\", encontrado \";\""},
        BrokenCase{"summary_each_not_inner.rpt", "linha 11, coluna 63",
                   "esperado: um grupo interior a Documento depois de \"each\", encontrado \"Cliente\""},
        BrokenCase{"summary_group_in_report_header.rpt", "linha 9, coluna 40",
                   "esperado: \"page\" ou \"report\" fora dos grupos, dos detalhes e das áreas de página, "
                   "encontrado \"Cliente\""},
        BrokenCase{"summary_inner_group_in_outer_footer.rpt", "linha 8, coluna 42",
                   "esperado: o grupo Cliente ou um grupo exterior a ele, encontrado \"Documento\""},
        BrokenCase{"summary_page_in_subreport.rpt", "linha 11, coluna 46",
                   "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas), encontrado \"page\""},
        BrokenCase{"summary_scope_twice.rpt", "linha 6, coluna 51",
                   "esperado: o fim da linha, \"per\" já foi dado"},
        BrokenCase{"summary_unknown_group.rpt", "linha 6, coluna 40",
                   "esperado: \"page\", \"report\" ou um grupo declarado com \"group\", encontrado \"Nada\""},
        BrokenCase{"summary_without_column.rpt", "linha 6, coluna 27",
                   "esperado: uma coluna \"Tabela.Coluna\" em \"field\", encontrado o fim da linha"},
        BrokenCase{"table_without_name.rpt", "linha 2, coluna 6",
                   "esperado: o nome da tabela em \"table\", encontrado o fim da linha"},
        BrokenCase{"type_code_not_whole.rpt", "linha 3, coluna 8",
                   "esperado: o tipo (number, currency, boolean, date, time, string, datetime ou o código), "
                   "encontrado \"1.5\""},
        BrokenCase{"type_code_too_large.rpt", "linha 3, coluna 8",
                   "esperado: o tipo (number, currency, boolean, date, time, string, datetime ou o código), "
                   "encontrado \"99999999999999999999\""},
        BrokenCase{"undeclared_parameter.rpt", "linha 3, coluna 27",
                   "esperado: um parâmetro declarado, encontrado \"?Cliente\""},
        BrokenCase{"undeclared_table.rpt", "linha 6, coluna 23",
                   "esperado: uma tabela declarada com \"table\", encontrado \"Artigos\""},
        BrokenCase{"unknown_paper.rpt", "linha 3, coluna 14",
                   "esperado: um código de papel conhecido (1, 5, 8, 9, 11 ou 256), encontrado 7"},
        BrokenCase{"unknown_statement.rpt", "linha 2, coluna 1",
                   "esperado: uma das instruções \"title\", \"page\", \"printer\", \"export\", \"table\", \"link\", \"select\", \"order\", \"parameter\", \"area\", \"labels\", \"order-as-given\", \"group\" ou \"when-no-data\", encontrado \"banner\""},
        BrokenCase{"unopened_brace.rpt", "linha 2, coluna 1",
                   "esperado: uma instrução, encontrado \"}\" sem bloco aberto"},
        BrokenCase{"wrong_version.rpt", "linha 1, coluna 19",
                   "esperado: a versão do formato (1), encontrado \"2\""}),
    [](const auto& info) {
      // Test name is the file name up to its first dot, so "bad_escape.rpt" becomes "bad_escape".
      // Names must be unique within an instantiation, so two fixtures differing only after the dot
      // would clash. A name without a dot is kept whole, since find returns npos.
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

// Business documents: group page options, the last-page footer, the no-data
// area and its refusal, values returned by subreports.
INSTANTIATE_TEST_SUITE_P(
    BusinessDocuments, BrokenTemplate,
    testing::Values(
        BrokenCase{"group_new_page_with_argument.rpt", "linha 5, coluna 12",
                   "esperado: o fim da linha depois de \"new-page\", encontrado \"2\""},
        BrokenCase{"group_min_space_negative.rpt", "linha 5, coluna 13",
                   "esperado: um número inteiro entre 0 e 1000000 (o espaço mínimo em twips), encontrado -5"},
        BrokenCase{"group_min_space_missing.rpt", "linha 5, coluna 12",
                   "esperado: um número inteiro (o espaço mínimo em twips) em \"min-space\", encontrado o fim da linha"},
        BrokenCase{"group_footer_position_unknown.rpt", "linha 5, coluna 19",
                   "esperado: \"after-rows\" ou \"bottom\", encontrado \"top\""},
        BrokenCase{"group_reset_page_number_in_subreport.rpt", "linha 8, coluna 7",
                   "esperado: um grupo sem \"reset-page-number\" num sub-relatório (as páginas são do relatório "
                   "principal)"},
        BrokenCase{"last_page_footer_twice.rpt", "linha 8, coluna 6", "esperado: uma só área \"last-page-footer\""},
        BrokenCase{"when_no_data_unknown.rpt", "linha 3, coluna 14",
                   "esperado: \"print\" ou \"refuse\", encontrado \"skip\""},
        BrokenCase{"when_no_data_refuse_with_area.rpt", "linha 3, coluna 1",
                   "esperado: \"when-no-data print\" num modelo com a área \"no-data\", encontrado \"refuse\""},
        BrokenCase{"when_no_data_in_subreport.rpt", "linha 8, coluna 7",
                   "esperado: uma das instruções \"title\", \"page\", \"printer\", \"export\", \"table\", \"link\", "
                   "\"select\", \"order\", \"parameter\", \"area\", \"labels\", \"order-as-given\", \"group\" ou "
                   "\"return\", encontrado \"when-no-data\""},
        BrokenCase{"return_in_main_report.rpt", "linha 3, coluna 1",
                   "esperado: uma das instruções \"title\", \"page\", \"printer\", \"export\", \"table\", \"link\", "
                   "\"select\", \"order\", \"parameter\", \"area\", \"labels\", \"order-as-given\", \"group\" ou "
                   "\"when-no-data\", encontrado \"return\""},
        BrokenCase{"return_without_expression.rpt", "linha 8, coluna 19",
                   "esperado: uma expressão em \"return\", encontrado o fim da linha"},
        BrokenCase{"return_name_twice.rpt", "linha 9, coluna 14",
                   "esperado: um nome novo para o valor devolvido, \"total\" já é devolvido"},
        BrokenCase{"return_name_with_dot.rpt", "linha 8, coluna 14",
                   "esperado: um nome sem \".\" para o valor devolvido, encontrado \"IVA.Total\""},
        BrokenCase{"return_page_number.rpt", "linha 8, coluna 21",
                   "esperado: um valor que não dependa da página em \"return\""},
        BrokenCase{"return_total_per_page.rpt", "linha 8, coluna 20",
                   "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas) em Sum, encontrado \"page\""},
        BrokenCase{"returned_value_unknown.rpt", "linha 10, coluna 25",
                   "esperado: um valor que o sub-relatório IVA devolve com \"return\", encontrado \"IVA.Totais\""},
        BrokenCase{"returned_by_no_subreport.rpt", "linha 10, coluna 25",
                   "esperado: uma tabela declarada com \"table\", encontrado \"Outro\""}),
    [](const auto& info) {
      // Same naming rule as in Files; this instantiation has its own name prefix, so equal names
      // across instantiations would not clash.
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

// Formula fields, conditions and conditional formatting.
INSTANTIATE_TEST_SUITE_P(
    Expressions, BrokenTemplate,
    testing::Values(
        BrokenCase{"expr_unclosed_paren.rpt", "linha 6, coluna 43",
                   "esperado: \")\" a fechar o \"(\" da coluna 26, encontrado o fim da expressão"},
        BrokenCase{"expr_total_unknown_group.rpt", "linha 9, coluna 26",
                   "esperado: \"page\", \"report\" ou um grupo declarado com \"group\" em Sum, encontrado \"Clientes\""},
        BrokenCase{"group_formula_key_total.rpt", "linha 4, coluna 25",
                   "esperado: uma chave que só dependa da linha em \"by-formula\", encontrado o total Sum"},
        BrokenCase{"expr_unknown_function.rpt", "linha 6, coluna 38",
                   "esperado: uma função conhecida, encontrado \"Soma\""},
        BrokenCase{"expr_undeclared_table.rpt", "linha 6, coluna 32",
                   "esperado: uma tabela declarada com \"table\", encontrado \"Clientes\""},
        BrokenCase{"expr_undeclared_parameter.rpt", "linha 6, coluna 32",
                   "esperado: um parâmetro declarado, encontrado \"?Minimo\""},
        BrokenCase{"expr_total_pages_in_condition.rpt", "linha 6, coluna 30",
                   "esperado: uma condição sem TotalPages em \"suppress-if\" (o número de páginas só se conhece "
                   "no fim; use-o em \"formula\")"},
        BrokenCase{"expr_condition_missing.rpt", "linha 6, coluna 16",
                   "esperado: uma condição em \"suppress-if\", encontrado o fim da linha"},
        BrokenCase{"expr_open_text.rpt", "linha 6, coluna 55",
                   "esperado: as aspas (\") que fecham o texto aberto na coluna 51"},
        // A backslash that ends the text inside a quoted string: the line ends
        // the expression, and the file's end is read as the end.
        BrokenCase{"expr_backslash_at_line_end.rpt", "linha 6, coluna 36",
                   "esperado: \\\", \\\\, \\n ou \\t depois de \\"},
        BrokenCase{"expr_backslash_at_end.rpt", "linha 4, coluna 22",
                   "esperado: \"}\" a fechar o bloco aberto na linha 3"},
        BrokenCase{"expr_bad_color.rpt", "linha 8, coluna 15", "esperado: uma cor \"#RRGGBB\", encontrado \"red\""},
        BrokenCase{"expr_when_without_block.rpt", "linha 7, coluna 28",
                   "esperado: \"{\" a abrir o bloco de \"when\""}),
    [](const auto& info) {
      // Same naming rule again, applied to the expression fixtures.
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

// Expression statements run to the end of their line. A "#" outside quotes starts a comment that
// is not part of the expression. A "#" or "{" inside quoted text stays in it, and a trailing "{"
// after the expression opens the object's block instead.
TEST(LoadTemplate, ReadsExpressionsToTheEndOfTheirLine) {
  const Template t = ParseTemplate(R"(tarvonel-template 1
table Vendas
parameter Minimo {
  type number
}
area details {
  section {
    height 300
    suppress-if Vendas.Anulado = 1 # comentário
    formula 0 0 2000 240 "{" & Vendas.Total & "#"  {
      when Vendas.Total > ?Minimo {
        font "DejaVu Serif" 12 italic
        bold
        color "#C00000"
      }
      suppress-if IsNull(Vendas.Total)
    }
  }
}
)", "t.rpt");
  // The inline template declares one area with one section; at() throws rather than reading past
  // the end if the loader built none.
  const SectionDef& s = t.areas.at(0).sections.at(0);
  ASSERT_TRUE(s.suppressIf);
  // The text stops before "# comentário" and carries no trailing spaces.
  EXPECT_EQ(s.suppressIf->Text(), "Vendas.Anulado = 1");
  const ReportObject& o = s.objects.at(0);
  EXPECT_EQ(o.source, FieldSource::Formula);
  // The quotes are kept in the stored text. The "{" and "#" inside them did not end the
  // expression; the last "{", after two spaces, did.
  EXPECT_EQ(o.formula->Text(), "\"{\" & Vendas.Total & \"#\"");
  EXPECT_EQ(o.formula->Pos().line, 10);
  EXPECT_EQ(o.formula->Pos().column, 26);
  // The when block yields one conditional format. Its font, bold and color are optional and
  // present only when stated, hence the dereferences below.
  ASSERT_EQ(o.formats.size(), 1u);
  EXPECT_EQ(o.formats[0].condition->Text(), "Vendas.Total > ?Minimo");
  EXPECT_EQ(o.formats[0].font->family, "DejaVu Serif");
  EXPECT_TRUE(o.formats[0].font->italic);
  EXPECT_TRUE(*o.formats[0].bold);
  // The "#C00000" text becomes the integer 0xC00000, one byte per hex pair.
  EXPECT_EQ(*o.formats[0].color, 0xC00000u);
  // The object's own suppress-if, given after the when block, is kept apart from the format's
  // condition.
  EXPECT_EQ(o.suppressIf->Text(), "IsNull(Vendas.Total)");
}

// Reads a whole demo label file and samples its title, page, printer, table, parameter, selection
// and objects.
TEST(LoadTemplate, ReadsTheDemoLabel) {
  const Template t = LoadTemplate(Demo() + "/Crpt_Etiq.rpt");
  EXPECT_EQ(t.title, "Etiqueta de Cliente");
  // Custom paper takes its size from the template, and PageSizeOf reports it as 5669 wide and 2835
  // high.
  EXPECT_EQ(t.page.paperSize, paper::kCustom);
  const PageSize size = PageSizeOf(t.page);
  EXPECT_EQ(size.width, 5669);
  EXPECT_EQ(size.height, 2835);
  EXPECT_EQ(t.printer.driver, "DISPLAY");
  ASSERT_EQ(t.tables.size(), 1u);
  EXPECT_EQ(t.tables[0].name, "Clientes");
  EXPECT_EQ(t.tables[0].user, "sa");
  ASSERT_EQ(t.parameters.size(), 1u);
  // The prompt is kept verbatim, leading digits included.
  EXPECT_EQ(t.parameters[0].prompt, "01Código do cliente");
  EXPECT_EQ(t.parameters[0].valueType, valuetype::kString);
  ASSERT_EQ(t.selection.size(), 1u);
  EXPECT_EQ(t.selection[0].column.Text(), "Clientes.Cliente");
  // The selection's value names the parameter rather than holding a literal.
  EXPECT_EQ(t.selection[0].value.parameter, "Cliente");
  ASSERT_EQ(t.areas.size(), 1u);
  const auto& objects = t.areas[0].sections.at(0).objects;
  ASSERT_EQ(objects.size(), 7u);
  // FontStyle is compared as a whole: family, size 12 and its two flags in declaration order.
  EXPECT_EQ(objects[0].font, (FontStyle{"DejaVu Sans", 12, true, false}));
  // The sixth object is a barcode whose data comes from the Clientes.Cliente column.
  EXPECT_EQ(objects[5].kind, objectkind::kBarcode);
  EXPECT_EQ(objects[5].column.Text(), "Clientes.Cliente");
}

// Loads the sales demo: area order, group keys, parameter defaults and an embedded subreport.
TEST(LoadTemplate, ReadsSubreportsDefaultsAndAreaOrder) {
  const Template t = LoadTemplate(Demo() + "/Vendas.rpt");
  // Group areas stand around the details; the report footer comes last
  // although the file declares it before the page footer.
  std::vector<std::pair<AreaKind, int>> kinds;
  // Each pair is the area kind and its group index; areas not tied to a group carry -1.
  for (const AreaDef& a : t.areas) kinds.emplace_back(a.kind, a.group);
  // The order follows the area kind and the group nesting, not the position in the file.
  EXPECT_EQ(kinds, (std::vector<std::pair<AreaKind, int>>{{AreaKind::PageHeader, -1},
                                                          {AreaKind::GroupHeader, 0},
                                                          {AreaKind::Details, -1},
                                                          {AreaKind::GroupFooter, 0},
                                                          {AreaKind::PageFooter, -1},
                                                          {AreaKind::ReportFooter, -1}}));
  ASSERT_EQ(t.groups.size(), 1u);
  // The single group has two "by" keys.
  EXPECT_EQ(t.groups[0].keys.size(), 2u);
  EXPECT_TRUE(t.groups[0].repeatHeader);
  // The lookup is by name and returns null when nothing matches, so it is checked before use.
  const ParameterDef* clientes = t.FindParameter("clientes");
  ASSERT_NE(clientes, nullptr);
  EXPECT_TRUE(clientes->multipleValues);
  // The defaults of a multiple-value parameter keep their file order as three string Variants.
  EXPECT_EQ(clientes->defaults, (std::vector<Variant>{"C0051", "C0360", "C0441"}));
  // A boolean default is stored as a bool Variant, not as text.
  EXPECT_EQ(t.FindParameter("IncluirAnulados")->defaults, (std::vector<Variant>{false}));
  // By the order checked above, areas[2] is the details area; the subreport is the last object of
  // its first section.
  const ReportObject& sub = t.areas[2].sections[0].objects.back();
  ASSERT_EQ(sub.kind, objectkind::kSubreport);
  EXPECT_EQ(sub.name, "Linhas");
  // The main report's Vendas.Documento column feeds the subreport's Documento parameter.
  EXPECT_EQ(sub.linkColumn.Text(), "Vendas.Documento");
  EXPECT_EQ(sub.linkParameter, "Documento");
  ASSERT_TRUE(sub.subreport);
  // The subreport is a nested Template with its own tables and ordering.
  EXPECT_EQ(sub.subreport->tables.at(0).name, "LinhasVendas");
  EXPECT_EQ(sub.subreport->orderBy.at(0).Text(), "LinhasVendas.Linha");
}

// A4 portrait is 11906 wide. Landscape swaps the sides, so the width becomes 16838, the portrait
// height.
TEST(LoadTemplate, PortraitAndLandscapeTurnThePaper) {
  PageSetup a4;
  a4.paperSize = paper::kA4;
  EXPECT_EQ(PageSizeOf(a4).width, 11906);
  a4.orientation = paper::kLandscape;
  EXPECT_EQ(PageSizeOf(a4).width, 16838);
}

// A missing file raises kFileNotFound, not kInvalidTemplate, and its description names the file.
TEST(LoadTemplate, MissingFileIsFileNotFound) {
  try {
    LoadTemplate(Fixtures() + "/nao_existe.rpt");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kFileNotFound);
    EXPECT_NE(e.Description().find("nao_existe.rpt"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvonel::engine
