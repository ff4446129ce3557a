// Opening the company connection and running the label's customer query, on
// SQLite and through ODBC to PostgreSQL.
//
// The PostgreSQL cases need the tests' throw-away cluster:
//   bash tests/backends_dataaccess/pg_cluster.sh start /tmp/pgbench
//   ODBCSYSINI=/tmp/pgbench dataaccess_bench
//   bash tests/backends_dataaccess/pg_cluster.sh stop /tmp/pgbench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backends/dataaccess/component.h"
#include "backends/profile/file_profile_strings.h"
#include "core/connection_string.h"

namespace tarvonel::dataaccess {
namespace {

// The label's lookup of one customer by code. The SQLite fixture makes codes C00001 to C01000, so
// C00500 is one of its rows, and PostgresLabelQuery changes only the table name.
constexpr char kLabelQuery[] =
    "SELECT Cliente, Nome, Morada, CodPostal, Localidade, Pais FROM Clientes "
    "WHERE Cliente = 'C00500'";

// A company database of 1000 customers in a temporary folder.
struct SqliteCompany {
  // The temporary folder made by mkdtemp. It is also the SQLite component's pastaComum, and the
  // destructor removes it with everything in it.
  std::string folder;
  // The full path of empresa.db inside the folder, which goes quoted into the connection string.
  std::string database;
  SqliteCompany() {
    // mkdtemp rewrites the trailing XXXXXX in place, so it gets the writable buffer of a
    // std::string through data().
    std::string templ = (std::filesystem::temp_directory_path() / "tarvonel-bench-XXXXXX").string();
    folder = ::mkdtemp(templ.data());
    database = folder + "/empresa.db";
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    // A single exec runs both statements. A recursive CTE counts i from 1 to 1000 and inserts one
    // customer per i. printf('C%05d', i) turns i = 500 into C00500.
    sqlite3_exec(db,
                 "CREATE TABLE Clientes (Cliente VARCHAR(12) PRIMARY KEY, Nome NVARCHAR(60), "
                 "Morada NVARCHAR(80), CodPostal VARCHAR(8), Localidade NVARCHAR(40), "
                 "Pais VARCHAR(40));"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                 "INSERT INTO Clientes SELECT printf('C%05d', i), 'Cliente Gonçalves ' || i, "
                 "'Rua da Açucena, ' || i, '4700-123', 'Braga', 'Portugal' FROM n;",
                 nullptr, nullptr, nullptr);
    // The file is closed here, so the component opens it later on connections of its own.
    sqlite3_close(db);
  }
  // These objects live only as function statics, so this runs at exit, after every benchmark.
  ~SqliteCompany() { std::filesystem::remove_all(folder); }
  // The connection string in the shape the component reads. Data Source is the quoted database
  // path, and the other keys are fixed text.
  std::string ConnectionString() const {
    return "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=" +
           QuoteConnectionValue(database) +
           ";Initial Catalog=EMP01;User Id=sa;Password=x; ";
  }
};

// One profile shared by both components, built on first use.
profile::FileProfileStrings& Profile() {
  static profile::FileProfileStrings profile;
  return profile;
}

// A function static, so the temporary database is built once, and only when a SQLite benchmark
// first asks for it.
SqliteCompany& Sqlite() {
  static SqliteCompany company;
  return company;
}

// The options come from a lambda that is called at once. pastaComum reads Sqlite().folder, so the
// fixture database exists before the component does.
DataAccessComponent& SqliteComponent() {
  static DataAccessComponent component(Profile(), [] {
    DataAccessOptions o;
    o.pastaComum = Sqlite().folder;
    return o;
  }());
  return component;
}

// The PostgreSQL connection string when the tests' cluster runs; empty otherwise.
std::string PostgresString() {
  // ODBCSYSINI also names the cluster's state folder, whose pg.env holds the port. An unset
  // variable, a missing file or no PGTEST_PORT line each give an empty string.
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line, port;
  while (std::getline(in, line))
    if (line.rfind("PGTEST_PORT=", 0) == 0) port = line.substr(12);
  if (port.empty()) return {};
  return "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=127.0.0.1," + port +
         ";Initial Catalog=empresa01;User Id=tarvonel;Password=" +
         QuoteConnectionValue("Seg;re}do'\"x") + "; ";
}

// controladores maps the provider named in the connection string, SQLOLEDB, to an ODBC driver
// name, and atributos gives that provider an extra driver attribute.
DataAccessComponent& PostgresComponent() {
  static DataAccessComponent component(Profile(), [] {
    DataAccessOptions o;
    o.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
    o.atributos["SQLOLEDB"] = "BoolsAsChar=0";
    return o;
  }());
  return component;
}

// Rebuilds bench_clientes on the server with the same 1000 rows as the SQLite fixture.
// lpad(i::text, 5, '0') matches printf's %05d. Dropping the table first lets this run again when
// it already exists.
void PreparePostgres(DaLigacao& lig) {
  RecordsetPtr rs;
  lig.ExecutarConsulta("", "DROP TABLE IF EXISTS bench_clientes", rs, false, 0);
  // The key on cliente is added after the rows are in, matching the SQLite table's PRIMARY KEY on
  // Cliente.
  lig.ExecutarConsulta("",
                       "CREATE TABLE bench_clientes AS SELECT 'C' || lpad(i::text, 5, '0') AS "
                       "cliente, 'Cliente Gonçalves ' || i AS nome, 'Rua da Açucena, ' || i AS "
                       "morada, '4700-123' AS codpostal, 'Braga' AS localidade, 'Portugal' AS "
                       "pais FROM generate_series(1, 1000) i; "
                       "ALTER TABLE bench_clientes ADD PRIMARY KEY (cliente)",
                       rs, false, 0);
}

// find stops at "FROM Clientes", because the column Cliente has no trailing s. PostgreSQL folds
// unquoted names to lower case, so Cliente, Nome and the rest match the lower-case columns of
// bench_clientes.
std::string PostgresLabelQuery() {
  std::string q = kLabelQuery;
  return q.replace(q.find("Clientes"), 8, "bench_clientes");
}

// Each iteration makes a new DaLigacao, opens it and closes it. On the first failed open, the
// benchmark stops and reports the connection's Motivo text.
void RunOpen(benchmark::State& state, DataAccessComponent& component, const std::string& cs) {
  for (auto _ : state) {
    auto lig = component.NovaLigacao();
    if (!lig->Abrir(cs)) {
      state.SkipWithError(lig->Motivo().c_str());
      return;
    }
    lig->Fechar();
  }
}

// The connection stays open across iterations. Reading column 1 makes sure the row is really
// fetched, and each recordset is closed before the next query.
void RunQuery(benchmark::State& state, DaLigacao& lig, const std::string& query) {
  for (auto _ : state) {
    RecordsetPtr rs;
    lig.ExecutarConsulta("", query, rs, true, 0);
    benchmark::DoNotOptimize(rs->Value(1));
    rs->Close();
  }
}

void BM_SqliteAbrir(benchmark::State& state) {
  RunOpen(state, SqliteComponent(), Sqlite().ConnectionString());
}
BENCHMARK(BM_SqliteAbrir);

// The connection opens once, outside the timed loop, so only the query is measured.
void BM_SqliteConsultaEtiqueta(benchmark::State& state) {
  auto lig = SqliteComponent().NovaLigacao();
  if (!lig->Abrir(Sqlite().ConnectionString())) return state.SkipWithError("open failed");
  RunQuery(state, *lig, kLabelQuery);
}
BENCHMARK(BM_SqliteConsultaEtiqueta);

// Open, query and close all happen inside the loop: the whole cost of one label lookup.
void BM_SqliteAbrirConsultarFechar(benchmark::State& state) {
  for (auto _ : state) {
    auto lig = SqliteComponent().NovaLigacao();
    lig->Abrir(Sqlite().ConnectionString());
    RecordsetPtr rs;
    lig->ExecutarConsulta("", kLabelQuery, rs, true, 0);
    benchmark::DoNotOptimize(rs->Value(1));
    lig->Fechar();
  }
}
BENCHMARK(BM_SqliteAbrirConsultarFechar);

void BM_OdbcPostgresAbrir(benchmark::State& state) {
  const std::string cs = PostgresString();
  // With no cluster, the benchmark is skipped and not failed.
  if (cs.empty()) return state.SkipWithError("PostgreSQL cluster not running (see top of file)");
  RunOpen(state, PostgresComponent(), cs);
}
BENCHMARK(BM_OdbcPostgresAbrir)->Unit(benchmark::kMillisecond);

// Setup (open, then recreate the table) is not timed. After RunQuery returns, the table is dropped
// on the same connection.
void BM_OdbcPostgresConsultaEtiqueta(benchmark::State& state) {
  const std::string cs = PostgresString();
  if (cs.empty()) return state.SkipWithError("PostgreSQL cluster not running (see top of file)");
  auto lig = PostgresComponent().NovaLigacao();
  if (!lig->Abrir(cs)) return state.SkipWithError(lig->Motivo().c_str());
  PreparePostgres(*lig);
  RunQuery(state, *lig, PostgresLabelQuery());
  RecordsetPtr rs;
  lig->ExecutarConsulta("", "DROP TABLE bench_clientes", rs, false, 0);
}
BENCHMARK(BM_OdbcPostgresConsultaEtiqueta);

}  // namespace
}  // namespace tarvonel::dataaccess

BENCHMARK_MAIN();
