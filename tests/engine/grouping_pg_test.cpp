// The grouped demo listing on the test PostgreSQL server, through ODBC: its
// totals and counts read back from the PDF equal the server's own, and
// customers sort by Portuguese collation although the server's (C) order
// puts "Évora" after "Viseu".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/odbc_session.h"
#include "backends/profile/file_profile_strings.h"
#include "listing_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

constexpr char kPassword[] = "Seg;re}do'\"x";  // as the cluster's script created it

// Reads KEY=value lines from pg.env in the folder that ODBCSYSINI names, and returns the text
// after the "=" of the first line that starts with key followed by "=". It returns empty when the
// variable is unset, the file cannot be opened or no line matches. The test reads an empty port as
// a fixture that did not start.
std::string FixtureValue(const std::string& key) {
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// Turns a SQLite text value into a PostgreSQL string literal by doubling each single quote, so
// d'Ouro becomes 'd''Ouro'. A null pointer gives ''; callers write NULL for SQL NULLs before they
// get here.
std::string SqlText(const unsigned char* s) {
  std::string out = "'";
  for (const char* p = reinterpret_cast<const char*>(s); p && *p; ++p) out += *p == '\'' ? "''" : std::string(1, *p);
  return out + "'";
}

// The demo company's rows as SQL for PostgreSQL, in a schema of their own.
std::string DemoAsPostgresSql(const std::string& db, const std::string& schema) {
  // Dropping the schema first with CASCADE lets a rerun start from empty tables. The SET
  // search_path makes the unqualified CREATE and INSERT statements below land in this schema.
  std::string sql = "DROP SCHEMA IF EXISTS " + schema + " CASCADE;\nCREATE SCHEMA " + schema + ";\nSET search_path TO " +
                    schema + ";\n"
                    "CREATE TABLE clientes (cliente varchar(12) PRIMARY KEY, nome varchar(80) NOT NULL, morada text, "
                    "codigopostal text, localidade text, pais text);\n"
                    "CREATE TABLE vendas (documento varchar(20) PRIMARY KEY, data date NOT NULL, cliente varchar(12) "
                    "NOT NULL, total numeric(12,2) NOT NULL, anulado integer NOT NULL);\n"
                    "CREATE TABLE linhasvendas (documento varchar(20), linha integer, artigo text, descricao text, "
                    "quantidade double precision, preco double precision, PRIMARY KEY (documento, linha));\n";
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  // Appends one INSERT per row of `select`. text[c] says whether column c is quoted, so it needs
  // an entry for every selected column; unquoted columns are copied as SQLite's text of the
  // number. For vendas, {true, true, true, false, false} gives rows like ('FA 2024/9001',
  // '2024-06-01', 'C9001', 10.25, 0).
  const auto dump = [&](const char* select, const char* table, const std::vector<bool>& text) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, select, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      sql += std::string("INSERT INTO ") + table + " VALUES (";
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) sql += ", ";
        // Checked first because sqlite3_column_text has no text for an SQL NULL, and the literal
        // must be a bare NULL.
        if (sqlite3_column_type(st, c) == SQLITE_NULL) sql += "NULL";
        else if (text[static_cast<size_t>(c)]) sql += SqlText(sqlite3_column_text(st, c));
        else sql += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      }
      sql += ");\n";
    }
    sqlite3_finalize(st);
  };
  // SELECT * relies on the SQLite tables having the columns of the CREATE TABLE statements above,
  // in the same order, since the VALUES lists name no columns.
  dump("SELECT * FROM Clientes", "clientes", {true, true, true, true, true, true});
  dump("SELECT * FROM Vendas", "vendas", {true, true, true, false, false});
  dump("SELECT * FROM LinhasVendas", "linhasvendas", {true, false, true, true, false, false});
  sqlite3_close(h);
  // A customer in Évora and one in Viseu whose names tell the orders apart.
  sql += "INSERT INTO clientes VALUES ('C9001', 'Évora Têxteis Lda.', NULL, NULL, 'Évora', 'Portugal'), "
         "('C9002', 'Viseu Têxteis Lda.', NULL, NULL, 'Viseu', 'Portugal'), "
         "('C9003', 'Faro Têxteis Lda.', NULL, NULL, 'Faro', 'Portugal');\n"
         "INSERT INTO vendas VALUES ('FA 2024/9001', '2024-06-01', 'C9001', 10.25, 0), "
         "('FA 2024/9002', '2024-06-02', 'C9002', 20.50, 0), ('FA 2024/9003', '2024-06-03', 'C9003', 30.75, 0);\n";
  return sql;
}

TEST(GroupedListingOnPostgres, TotalsAndCountsEqualTheServersAndNamesSortInPortuguese) {
  const std::string port = FixtureValue("PGTEST_PORT");
  ASSERT_FALSE(port.empty()) << "the PostgreSQL fixture did not start";
  TempFolder dir;
  const std::string db = MakeFullDemo(dir / "");
  const std::string schema = "vendas_agrupadas";
  std::ofstream(dir / "load.sql") << DemoAsPostgresSql(db, schema);
  ::setenv("PGPASSWORD", kPassword, 1);
  ::setenv("PGOPTIONS", "-c client_min_messages=warning", 1);
  // -X skips any psqlrc and ON_ERROR_STOP ends the script at its first failing statement. With
  // PGOPTIONS raising client_min_messages, notices such as the one from DROP SCHEMA IF EXISTS are
  // not printed, so a clean load prints nothing.
  const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + port + " -U tarvonel -d empresa01 ";
  // 2>&1 brings psql's errors into the compared output, so a failed load fails here and shows its
  // message.
  ASSERT_EQ(Shell(psql + "-f " + Quote(dir / "load.sql") + " 2>&1"), "");
  // The server's own figures for the listing's year, and its own order of names.
  Figures expected;
  // -A -t -F '|' prints bare rows as "cliente|count|sum", one per line, without headers or a row
  // count.
  std::istringstream figures(Shell(psql + "-A -t -F '|' -c \"SELECT cliente, count(*), sum(total) FROM " + schema +
                                   ".vendas WHERE anulado = 0 AND data BETWEEN '2024-01-01' AND '2024-12-31' "
                                   "GROUP BY cliente\""));
  for (std::string line; std::getline(figures, line);) {
    // The count lies between the first and the last '|', and the sum comes after the last. In
    // "C0001|4|123.50", a is 5 and b is 7, which gives 4 and 123.5. Lines without a '|' are
    // skipped.
    const auto a = line.find('|'), b = line.rfind('|');
    if (a != std::string::npos) expected[line.substr(0, a)] = {std::stoi(line.substr(a + 1, b - a - 1)), std::stod(line.substr(b + 1))};
  }
  // Guards against a partial or empty load, which would make the comparison below pass on too few
  // customers.
  ASSERT_GT(expected.size(), 300u);
  // string_agg ... ORDER BY nome sorts by the database's collation. Under byte order the UTF-8
  // lead byte of "É" sorts above every ASCII letter, which puts Évora last.
  EXPECT_EQ(Shell(psql + "-A -t -c \"SELECT string_agg(localidade, ',' ORDER BY nome) FROM " + schema +
                  ".clientes WHERE cliente > 'C9'\""),
            "Faro,Viseu,Évora\n")
      << "the server's byte order, which the listing must not follow";

  profile::FileProfileStrings profile;
  auto options = dataaccess::DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
  options.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
  auto component = std::make_unique<dataaccess::DataAccessComponent>(profile, options);
  // The connector lambda captures copies of these options and of the schema name, so it does not
  // refer to the test's locals.
  const auto opts = component->Options();
  RuntimeHarness rt(dir / "pdf");
  rt.services->connector = MakeDataConnector(component.get(), "", [opts, schema](const Logon& l) {
    dataaccess::OdbcLogon o;
    o.driver = opts.Controlador(l.provider);
    const auto comma = l.dataSource.find(',');
    o.host = l.dataSource.substr(0, comma);
    o.port = comma == std::string::npos ? "" : l.dataSource.substr(comma + 1);
    o.database = l.catalog;
    o.user = l.user;
    o.password = l.password;
    o.loginTimeoutSeconds = 5;
    // The demo tables live in their own schema, beside the test company's.
    o.attributes = "ConnSettings=SET search_path TO " + schema + ";";
    return dataaccess::OdbcConnectionString(o);
  });
  // The data source is "host,port", which the connector above splits.
  const std::string text = ListingPdf(
      rt, dir / "vendas.pdf",
      [&](CrReport& r) { LogOn(r, "127.0.0.1," + port, "empresa01", "tarvonel", kPassword); },
      {"C9001", "C9002", "C9003"});
  ExpectListingMatches(Read(text), expected, text);
  // text.find gives npos when a name is absent, so Évora is asserted present before the order
  // checks use its position.
  const auto at = [&](const std::string& name) { return text.find(name); };
  ASSERT_NE(at("Évora Têxteis"), std::string::npos) << text;
  // Portuguese order is Évora, Faro, Viseu, unlike the server's order checked above.
  EXPECT_LT(at("Évora Têxteis"), at("Faro Têxteis"));
  EXPECT_LT(at("Faro Têxteis"), at("Viseu Têxteis"));
  // A failed ASSERT returns before this line and leaves the schema behind; the next load script
  // drops it first.
  Shell(psql + "-c 'DROP SCHEMA " + schema + " CASCADE'");
}

}  // namespace
}  // namespace tarvonel::engine
