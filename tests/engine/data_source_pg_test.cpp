// Texts read through ODBC from a legacy PostgreSQL database (encoding
// SQL_ASCII, which keeps whatever bytes an import wrote) on the data-access
// tests' cluster: Windows-1252 bytes are read as such, UTF-8 as it is, where
// the driver would refuse to widen them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/data/odbc_source.h"
#include "engine/data/query.h"
#include "engine/layout/grouping.h"
#include "engine/template/template_loader.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

std::string FixtureValue(const std::string& key) {
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

TEST(OdbcText, Windows1252BytesOfALegacyDatabaseAreReadAsSuch) {
  const std::string port = FixtureValue("PGTEST_PORT"), cluster = FixtureValue("PGTEST_DIR");
  ASSERT_FALSE(port.empty()) << "the PostgreSQL fixture did not start";
  // The server's own account makes the database, over its socket.
  ::setenv("PGOPTIONS", "-c client_min_messages=warning", 1);
  const std::string psql = std::string(::geteuid() == 0 ? "runuser -u postgres -- " : "") +
                           "psql -X -q -v ON_ERROR_STOP=1 -h " + Quote(cluster) + " -p " + port + " -U postgres ";
  ASSERT_EQ(Shell(psql + "-d postgres -c 'DROP DATABASE IF EXISTS legado' -c \"CREATE DATABASE legado OWNER "
                         "tarvonel ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0\" 2>&1"),
            "");
  ASSERT_EQ(Shell(psql + "-d legado -c \"SET ROLE tarvonel; CREATE TABLE clientes (cliente char(2), nome varchar(40), notas text); "
                         "INSERT INTO clientes VALUES ('C1', E'Concei\\\\xe7\\\\xe3o', E'\\\\x80 10 \\\\x96 caf\\\\xe9'), "
                         "('C2', 'Conceição', 'São João'), ('C3', NULL, '')\" 2>&1"),
            "");

  // A legacy database's clients ask for its bytes as they are: the ANSI
  // driver with the database's own encoding (the Unicode one has the server
  // convert to UTF-8, which refuses such bytes).
  std::string driver;
  for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbca.so",
                                "/usr/lib/odbc/psqlodbca.so"})
    if (::access(candidate, R_OK) == 0) driver = candidate;
  ASSERT_FALSE(driver.empty()) << "psqlodbca.so not found (apt-get install odbc-postgresql)";
  auto session = OpenOdbcSession(
      "Driver=" + driver + ";Server=127.0.0.1;Port=" + port +
          ";Database=legado;Uid=tarvonel;Pwd={Seg;re}}do'\"x};ConnSettings=SET client_encoding TO 'SQL_ASCII';",
      5, 30);
  Query q;
  q.sql = "SELECT cliente, nome, notas FROM clientes ORDER BY cliente";
  const DataSet d = session->Run(q);
  ASSERT_EQ(d.rows.size(), 3u);
  EXPECT_EQ(d.rows[0][0].AsString(), "C1");
  EXPECT_EQ(d.rows[0][1].AsString(), "Conceição");
  EXPECT_EQ(d.rows[0][2].AsString(), "€ 10 – café");
  EXPECT_EQ(d.rows[1][1].AsString(), "Conceição");
  EXPECT_EQ(d.rows[1][2].AsString(), "São João");
  EXPECT_TRUE(d.rows[2][1].IsNull());
  EXPECT_EQ(d.rows[2][2].AsString(), "");
  session.reset();
  Shell(psql + "-d postgres -c 'DROP DATABASE legado'");
}

// The server sorts by its ICU collation where it has one, and the order
// comes out as the runtime's own on awkward Portuguese keys (accents, case,
// ç, blanks, digits, empty, Null, dates); where ICU finds two texts equal
// and the server then orders them by their bytes (é written whole or as e
// and an accent), the runtime sees the order broken and sorts again.
TEST(OdbcOrder, TheServerSortsAsTheRuntimeOrTheRuntimeSortsAgain) {
  const std::string port = FixtureValue("PGTEST_PORT"), cluster = FixtureValue("PGTEST_DIR");
  ASSERT_FALSE(port.empty()) << "the PostgreSQL fixture did not start";
  ::setenv("PGOPTIONS", "-c client_min_messages=warning", 1);
  const std::string psql = std::string(::geteuid() == 0 ? "runuser -u postgres -- " : "") +
                           "psql -X -q -t -A -v ON_ERROR_STOP=1 -h " + Quote(cluster) + " -p " + port + " -U postgres ";
  ASSERT_EQ(Shell(psql + "-d postgres -c 'DROP DATABASE IF EXISTS ordem' -c \"CREATE DATABASE ordem OWNER "
                         "tarvonel ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0\" 2>&1"),
            "");
  ASSERT_EQ(Shell(psql + "-d ordem -c \"SELECT count(*) FROM pg_collation WHERE collname = 'und-x-icu'\""), "1\n")
      << "the server has no ICU collations";
  const std::vector<std::string> names = {"évora", "Évora", "Evora", "evora", "Ç", "c", "cz", "Ca", "ça", " a",
                                          "a b", "ab", "a-b", "10", "9", "", "Zé", "ZE", "zebra", "Ângela",
                                          "Angela", "ângulo", "Conceição", "Conceicao", "São João", "Sao Joao",
                                          "x\ty", "Ω", "é", "e", "NULL"};
  const char* days[] = {"'2024-06-01'", "'2024-06-02 08:00'", "'2023-12-31 10:00:00'", "NULL"};
  std::string insert = "SET ROLE tarvonel; CREATE TABLE t (id integer, nome text, dia timestamp); INSERT INTO t VALUES ";
  for (int copy = 0, id = 0; copy < 2; ++copy)
    for (const std::string& n : names) {
      std::string literal = n == "NULL" ? n : "E'" + n + "'";
      for (size_t at; (at = literal.find('\t')) != std::string::npos;) literal.replace(at, 1, "\\\\t");
      insert += (id ? ", (" : "(") + std::to_string(id) + ", " + literal + ", " + days[id % 4] + ")";
      ++id;
    }
  const std::string file = "/tmp/tarvonel-ordem-" + std::to_string(::getpid()) + ".sql";
  std::ofstream(file) << insert << ";\n";
  ASSERT_EQ(Shell("chmod 644 " + file + " && " + psql + "-d ordem -f " + file + " 2>&1"), "");
  std::remove(file.c_str());

  std::string driver;
  for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
                                "/usr/lib/odbc/psqlodbcw.so"})
    if (::access(candidate, R_OK) == 0) driver = candidate;
  ASSERT_FALSE(driver.empty()) << "psqlodbcw.so not found (apt-get install odbc-postgresql)";
  auto session = OpenOdbcSession(
      "Driver=" + driver + ";Server=127.0.0.1;Port=" + port + ";Database=ordem;Uid=tarvonel;Pwd={Seg;re}}do'\"x};", 5, 30);
  const auto check = [&](const char* order, bool inRuntimeOrder) {
    const Template t = ParseTemplate(std::string("tarvonel-template 1\ntable T {\n  data-source \"ordem\"\n}\n") + order +
                                         "area details {\n  section {\n    height 10\n    field 0 0 10 10 T.Nome\n  }\n}\n",
                                     "t.rpt");
    const Query q = BuildQuery(t, {});
    ASSERT_TRUE(q.sortable);
    const DataSet fromServer = session->Run(q);
    EXPECT_TRUE(fromServer.ordered) << order << ": the server did not sort";
    EXPECT_EQ(RowsInOrder(t, fromServer), inRuntimeOrder) << order;
    Query unordered = q;
    unordered.sql = q.sql.substr(0, q.orderAt) + " ORDER BY random()";
    unordered.sortable = false;
    DataSet inMemory = session->Run(unordered);
    ASSERT_FALSE(inMemory.ordered);
    SortRows(t, inMemory);
    DataSet resorted = fromServer;
    if (!RowsInOrder(t, resorted)) SortRows(t, resorted);
    ASSERT_EQ(resorted.rows.size(), inMemory.rows.size());
    const int id = fromServer.Index({"T", "Id"});
    ASSERT_GE(id, 0);
    for (size_t r = 0; r < inMemory.rows.size(); ++r)
      EXPECT_EQ(resorted.rows[r][id].AsLong(), inMemory.rows[r][id].AsLong()) << order << " row " << r;
  };
  for (const char* order : {"group G {\n  by T.Nome\n}\norder T.Dia\norder T.Id\n",
                            "group G {\n  by T.Nome descending\n}\norder T.Id\n",
                            "order T.Dia\norder T.Nome\norder T.Id\n"})
    check(order, true);

  // é whole (id 100) and as e with a combining accent (id 101): equal to
  // ICU, so the runtime orders them by id; the server puts the bytes of
  // "e" first.
  ASSERT_EQ(Shell(psql + "-d ordem -c \"INSERT INTO t VALUES (100, E'\\\\u00e9', NULL), (101, E'e\\\\u0301', NULL)\" 2>&1"), "");
  check("group G {\n  by T.Nome\n}\norder T.Id\n", false);
  session.reset();
  Shell(psql + "-d postgres -c 'DROP DATABASE ordem'");
}

}  // namespace
}  // namespace tarvonel::engine
