// Texts read through ODBC from a legacy PostgreSQL database (encoding
// SQL_ASCII, which keeps whatever bytes an import wrote) on the data-access
// tests' cluster: Windows-1252 bytes are read as such, UTF-8 as it is, where
// the driver would refuse to widen them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/data/odbc_source.h"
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

}  // namespace
}  // namespace tarvonel::engine
