// The report runtime's queries through ODBC against the data-access tests'
// PostgreSQL cluster when the server does not finish them: a table locked by
// another session, and a server process frozen with SIGSTOP.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/ligacao.h"
#include "backends/dataaccess/odbc_session.h"
#include "backends/profile/file_profile_strings.h"
#include "engine/data/data_source.h"
#include "core/connection_string.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace {

constexpr char kPassword[] = "Seg;re}do'\"x";  // as the fixture created it

std::string FixturePort() {
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PGTEST_PORT=", 0) == 0) return line.substr(12);
  return {};
}

// A server process stopped for as long as this lives.
class FrozenBackend {
 public:
  explicit FrozenBackend(int pid) : pid_(pid) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
  ~FrozenBackend() {
    if (stopped_) ::kill(pid_, SIGCONT);
  }
  bool Stopped() const { return stopped_; }

 private:
  int pid_;
  bool stopped_ = false;
};

class ReportQueryTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FixturePort();
    ASSERT_FALSE(port_.empty()) << "the PostgreSQL fixture did not start";
    auto options = dataaccess::DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
    options.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
    options.tempoLigacao = 2;
    options.tempoConsulta = 2;
    component_ = std::make_unique<dataaccess::DataAccessComponent>(profile_, options);
    const auto opts = component_->Options();
    connector_ = MakeDataConnector(
        component_.get(), "",
        [opts](const Logon& l) {
          auto o = dataaccess::OdbcLogonFor(opts, l.provider, l.dataSource, l.catalog, l.user, l.password, false);
          return dataaccess::OdbcConnectionString(o);
        },
        opts.tempoLigacao, opts.tempoConsulta);
    logon_ = {"SQLOLEDB", "127.0.0.1," + port_, "empresa01", "tarvonel", kPassword};
  }

  static Query Names() {
    Query q;
    q.sql = "SELECT clientes.nome FROM clientes";
    q.columns = {{"clientes", "nome"}};
    return q;
  }

  // The bound only proves that the wait ends.
  static void ExpectTimeout(QuerySession& session, const char* said) {
    const auto start = std::chrono::steady_clock::now();
    try {
      session.Run(Names());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kQueryTimeout);
      EXPECT_NE(e.Description().find(said), std::string::npos) << e.Description();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }

  std::string port_;
  profile::FileProfileStrings profile_;
  std::unique_ptr<dataaccess::DataAccessComponent> component_;
  std::unique_ptr<DataConnector> connector_;
  Logon logon_;
};

// The server ends the statement at TempoConsulta and the session goes on. The
// logon test of the locked table waits as long, and then does not call it a
// connection error: the logon worked.
TEST_F(ReportQueryTimeout, ALockedTableEndsInATimeOutNamingIt) {
  auto holder = component_->NovaLigacao();
  ASSERT_TRUE(holder->Abrir("Provider=SQLOLEDB;Data Source=127.0.0.1," + port_ +
                            ";Initial Catalog=empresa01;User ID=tarvonel;Password=" + QuoteConnectionValue(kPassword) +
                            ";"))
      << holder->Motivo();
  RecordsetPtr rs;
  holder->ExecutarConsulta("", "BEGIN; LOCK TABLE clientes IN ACCESS EXCLUSIVE MODE", rs, false, 0);

  EXPECT_TRUE(connector_->Test(logon_, "clientes"));
  auto session = connector_->Open(logon_);
  ExpectTimeout(*session, "não respondeu em 2 s (TempoConsulta) à consulta da tabela clientes");

  holder->Fechar();
  EXPECT_EQ(session->Run(Names()).rows.size(), 2u);
}

// Only the client can end the wait on a frozen server process; the session
// then leaves its connection to the statement and refuses further queries.
TEST_F(ReportQueryTimeout, AFrozenServerEndsInATimeOut) {
  auto session = connector_->Open(logon_);
  Query pid;
  pid.sql = "SELECT pg_backend_pid()";
  pid.columns = {{"", "pid"}};
  const DataSet rows = session->Run(pid);
  ASSERT_EQ(rows.rows.size(), 1u);
  const FrozenBackend frozen(rows.rows[0][0].AsLong());
  ASSERT_TRUE(frozen.Stopped());
  ExpectTimeout(*session, "não respondeu em 2 s (TempoConsulta) à consulta da tabela clientes");
  ExpectTimeout(*session, "à consulta da tabela clientes");
}

}  // namespace
}  // namespace tarvonel::engine
