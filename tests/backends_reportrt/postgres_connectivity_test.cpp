// TestConnectivity against the throw-away PostgreSQL cluster of the
// data-access tests, through the data-access component and ODBC.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backends/dataaccess/component.h"
#include "backends/profile/file_profile_strings.h"
#include "report_fixture.h"

namespace tarvonel::reportrt {
namespace {

using namespace testing_support;

// Holds ;, }, and both quotes, characters with meaning in connection strings, so a true result
// shows the password reached the server whole.
constexpr char kPassword[] = "Seg;re}do'\"x";  // as the fixture created it

// Reads the port from the pg.env the fixture leaves in the ODBCSYSINI folder; substr(12) skips the
// 12 characters of "PGTEST_PORT=". Empty when the variable, file or line is missing.
std::string FixturePort() {
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PGTEST_PORT=", 0) == 0) return line.substr(12);
  return {};
}

class PostgresConnectivity : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FixturePort();
    ASSERT_FALSE(port_.empty()) << "the PostgreSQL fixture did not start";
    auto options = dataaccess::DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
    // The provider name set on the table below is mapped to this ODBC driver.
    options.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
    // Kept short so the unreachable-port case ends quickly.
    options.tempoLigacao = 2;
    component_ = std::make_unique<dataaccess::DataAccessComponent>(profile_, options);
    connector_ = MakeDataConnector(component_.get(), "");
  }

  // TestConnectivity of a one-table template logged on as the job does.
  bool Test(const std::string& table, const std::string& port, const std::string& password) {
    // Each call rewrites t.rpt with a template of one table, so the tests do not share a template.
    std::ofstream(dir_ / "t.rpt") << "tarvonel-template 1\ntable " << table << "\n";
    RuntimeHarness rt(dir_ / "pdf");
    rt.services->connector = connector_;
    // Tables are counted from 1; Item(1) is the template's only table.
    auto t = rt.Open(dir_ / "t.rpt")->Database()->Tables()->Item(1);
    auto props = t->ConnectionProperties();
    props->Item("Provider")->Value("SQLOLEDB");
    // Host and port go together in Data Source, separated by a comma.
    props->Item("Data Source")->Value("127.0.0.1," + port);
    props->Item("User ID")->Value("tarvonel");
    props->Item("Password")->Value(password);
    props->Item("Initial Catalog")->Value("empresa01");
    return t->TestConnectivity();
  }

  std::string port_;
  TempFolder dir_;
  profile::FileProfileStrings profile_;
  std::unique_ptr<dataaccess::DataAccessComponent> component_;
  std::shared_ptr<DataConnector> connector_;
};

TEST_F(PostgresConnectivity, TrueOnTheRightLogonFalseOtherwise) {
  EXPECT_TRUE(Test("clientes", port_, kPassword));
  EXPECT_FALSE(Test("clientes", port_, "errada"));
  // Right logon but a table that is not there: TestConnectivity checks the table too, not just the
  // logon.
  EXPECT_FALSE(Test("fornecedores", port_, kPassword));
  // Port 1 has no server, so the connection fails within the short connection time.
  EXPECT_FALSE(Test("clientes", "1", kPassword)) << "unreachable port";
}

}  // namespace
}  // namespace tarvonel::reportrt
