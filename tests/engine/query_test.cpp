/*
 * Checks that BuildQuery turns a parsed template into one SQL statement: tables joined on their
 * links or crossed when unlinked, identifiers double-quoted, every select value bound as a ?
 * parameter in order, and an error when a used parameter lacks values. Parse adds the template
 * header so each test gives only the body.
 */
#include "engine/data/query.h"

#include <gtest/gtest.h>

#include "engine/template/template_loader.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace {

Template Parse(const std::string& body) { return ParseTemplate("tarvonel-template 1\n" + body, "q.rpt"); }

const char* kSales = R"(table Vendas
table Clientes
link Vendas.Cliente = Clientes.Cliente
parameter Desde {
  type date
}
parameter Clientes {
  type string
  multiple yes
}
parameter Codigo {
  type string
}
select Vendas.Data >= ?Desde
select Vendas.Cliente in ?Clientes
select Vendas.Anulado = 0
order Vendas.Data
area details {
  section {
    height 100
    field 0 0 100 100 Vendas.Documento
    field 0 0 100 100 Clientes.Nome
    barcode 0 0 100 100 code128 Vendas.Documento
  }
}
)";

TEST(BuildQuery, OneJoinedQueryWithEveryValueBound) {
  const Template t = Parse(kSales);
  // Values are keyed by upper-case names; Codigo, used by no select, needs none. The in-list gets
  // one ? per value, the literal 0 is bound as 0.0, and the quoted text stays a value.
  const Query q = BuildQuery(t, {{"DESDE", {Variant(MakeDate(2024, 1, 1))}},
                                 {"CLIENTES", {Variant("C1"), Variant("x' OR '1'='1")}}});
  EXPECT_EQ(q.sql,
            "SELECT \"Vendas\".\"Documento\", \"Clientes\".\"Nome\", \"Vendas\".\"Data\" FROM \"Vendas\" JOIN \"Clientes\" ON "
            "\"Vendas\".\"Cliente\" = \"Clientes\".\"Cliente\" WHERE \"Vendas\".\"Data\" >= ? AND "
            "\"Vendas\".\"Cliente\" IN (?, ?) AND \"Vendas\".\"Anulado\" = ? ORDER BY \"Vendas\".\"Data\"");
  EXPECT_EQ(q.params, (std::vector<Variant>{Variant(MakeDate(2024, 1, 1)), Variant("C1"),
                                            Variant("x' OR '1'='1"), Variant(0.0)}));
  ASSERT_EQ(q.columns.size(), 3u) << "the sort column too: the runtime sorts by collation";
}

TEST(BuildQuery, AParameterWithoutValuesStopsTheQueryEvenForIn) {
  // Desde is reported first when nothing is given; for Clientes, a missing entry and an empty list
  // give the same error.
  const Template t = Parse(kSales);
  struct Case {
    ParameterValues values;
    const char* message;
  } cases[] = {
      {{}, "O parâmetro Desde não tem valor"},
      // An empty list selects no row rather than every one: it is refused.
      {{{"DESDE", {Variant(MakeDate(2024, 1, 1))}}}, "O parâmetro Clientes não tem valor"},
      {{{"DESDE", {Variant(MakeDate(2024, 1, 1))}}, {"CLIENTES", {}}}, "O parâmetro Clientes não tem valor"},
  };
  for (const Case& c : cases) {
    try {
      BuildQuery(t, c.values);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kParameterWithoutValue);
      EXPECT_EQ(e.Description(), c.message);
    }
  }
}

TEST(BuildQuery, IdentifiersAreQuotedAndUnlinkedTablesCrossed) {
  // The inner quote is doubled. A template without fields selects the constant 1.
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  const Query q = BuildQuery(Parse("table A\ntable B\n"), {});
  EXPECT_EQ(q.sql, "SELECT 1 FROM \"A\" CROSS JOIN \"B\"");
}

}  // namespace
}  // namespace tarvonel::engine
