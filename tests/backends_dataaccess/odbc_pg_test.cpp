// Against the throw-away PostgreSQL cluster of the test setup, through
// unixODBC and Debian's PostgreSQL driver (registered as "PostgreSQL Tarvonel"
// in the fixture's odbcinst.ini).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/ligacao.h"
#include "backends/profile/file_profile_strings.h"
#include "core/connection_string.h"
#include "support/temp_folder.h"

namespace tarvonel::dataaccess {
namespace {

using testing::TempFolder;

constexpr char kPassword[] = "Seg;re}do'\"x";  // as the fixture created it

std::string FixturePort() {
  const char* state = std::getenv("ODBCSYSINI");  // the fixture's state folder
  if (!state) return {};
  const std::string env = TempFolder::Read(std::string(state) + "/pg.env");
  const auto at = env.find("PGTEST_PORT=");
  if (at == std::string::npos) return {};
  return env.substr(at + 12, env.find('\n', at) - at - 12);
}

class DaPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FixturePort();
    ASSERT_FALSE(port_.empty()) << "the PostgreSQL fixture did not start";
  }

  static DataAccessOptions Options() {
    DataAccessOptions o = DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
    o.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
    o.atributos["SQLOLEDB"] = "BoolsAsChar=0";  // Booleans as Booleans, not "1" and "0"
    o.tempoLigacao = 2;
    o.tempoConsulta = 2;
    return o;
  }

  // The connection string as the plug-in builds it.
  std::string PluginString(const std::string& port, const std::string& password) const {
    return "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=" +
           QuoteConnectionValue("127.0.0.1," + port) +
           ";Initial Catalog=empresa01;User Id=tarvonel;Password=" +
           QuoteConnectionValue(password) + "; ";
  }

  std::shared_ptr<Ligacao> NewLigacao() {
    return std::dynamic_pointer_cast<Ligacao>(component_.NovaLigacao());
  }

  std::string port_;
  profile::FileProfileStrings profile_;
  DataAccessComponent component_{profile_, Options()};
};

TEST_F(DaPostgresTest, OpensWithTheRightPasswordAndReadsTypedFields) {
  auto lig = NewLigacao();
  ASSERT_TRUE(lig->Abrir(PluginString(port_, kPassword))) << lig->Motivo();
  EXPECT_EQ(lig->Servidor(), "127.0.0.1," + port_);
  EXPECT_EQ(lig->BaseDados(), "empresa01");
  EXPECT_EQ(lig->Utilizador(), "tarvonel");
  EXPECT_EQ(lig->Password(), kPassword);

  RecordsetPtr rs;
  lig->ExecutarConsulta("", "SELECT * FROM clientes ORDER BY cliente", rs, true, 0);
  const struct {
    const char* name;
    int32_t type;
    Variant first;
  } fields[] = {
      {"cliente", adtype::kVarWChar, "C001"},
      {"nome", adtype::kVarWChar, "Irmãos Gonçalves, Lda."},
      {"morada", adtype::kVarWChar, "Rua da Açucena, 12"},
      {"cod_postal", adtype::kWChar, "4700-123"},
      {"localidade", adtype::kVarWChar, "Braga"},
      {"limite_credito", adtype::kNumeric, 1500.5},
      {"activo", adtype::kBoolean, true},
      {"data_registo", adtype::kDBTimeStamp, MakeDate(2024, 5, 17, 10, 30, 0)},
      {"visitas", adtype::kInteger, int32_t{3}},
      {"notas", adtype::kLongVarWChar, "Acentuação: ç ã é ô"},
  };
  ASSERT_EQ(rs->FieldCount(), static_cast<int32_t>(std::size(fields)));
  for (int32_t i = 0; i < rs->FieldCount(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(rs->Field(i).name, fields[i].name);
    EXPECT_EQ(rs->Field(i).type, fields[i].type);
    EXPECT_EQ(rs->Value(i), fields[i].first);
  }
  EXPECT_EQ(rs->Field(0).definedSize, 12);
  rs->MoveNext();
  EXPECT_EQ(rs->Value(1), Variant("Padaria São João"));
  EXPECT_EQ(rs->Value(6), Variant(false));
  for (int32_t i : {2, 3, 5, 7, 8, 9}) EXPECT_TRUE(rs->Value(i).IsNull()) << fields[i].name;
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());

  // Text written through the connection comes back unchanged (a temporary
  // table, so the fixture's data stays as it was).
  const std::string texto = "Conceição — ÀÉÎÕÜ € ✓";
  lig->ExecutarConsulta("", "CREATE TEMP TABLE eco (t text)", rs, false, 0);
  EXPECT_FALSE(rs->IsOpen());
  lig->ExecutarConsulta("", "INSERT INTO eco VALUES ('" + texto + "')", rs, false, 0);
  lig->ExecutarConsulta("", "SELECT t, count(*) OVER () FROM eco", rs, true, 0);
  EXPECT_EQ(rs->Value(0), Variant(texto));
  EXPECT_EQ(rs->Field(1).type, adtype::kBigInt);
  EXPECT_EQ(rs->Value(1), Variant(1.0));
  lig->Fechar();
}

TEST_F(DaPostgresTest, RejectedQueryRaisesTheServerMessage) {
  auto lig = NewLigacao();
  ASSERT_TRUE(lig->Abrir(PluginString(port_, kPassword))) << lig->Motivo();
  RecordsetPtr rs;
  try {
    lig->ExecutarConsulta("Etiqueta", "SELECT * FROM inexistente", rs, true, 0);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), kErroConsulta);
    EXPECT_NE(e.Description().find("relation \"inexistente\" does not exist"), std::string::npos)
        << e.Description();
    EXPECT_EQ(e.Source(), "DaLigacao.Etiqueta");
  }
  // The connection is still usable afterwards.
  lig->ExecutarConsulta("", "SELECT 1", rs, true, 0);
  EXPECT_EQ(rs->Value(0), Variant(int32_t{1}));
}

TEST_F(DaPostgresTest, WrongPasswordAnswersFalseWithoutThePasswordInTheReason) {
  auto lig = NewLigacao();
  EXPECT_FALSE(lig->Abrir(PluginString(port_, "errada-segredo1")));
  EXPECT_FALSE(lig->IsOpen());
  EXPECT_NE(lig->Motivo().find("password authentication failed"), std::string::npos)
      << lig->Motivo();
  EXPECT_EQ(lig->Motivo().find("segredo1"), std::string::npos) << lig->Motivo();
  EXPECT_EQ(lig->Servidor(), "");  // no successful open yet
}

TEST_F(DaPostgresTest, MissingDriverAnswersFalse) {
  DataAccessOptions o = Options();
  o.controladores["SQLOLEDB"] = "Controlador Inexistente";
  DataAccessComponent component(profile_, o);
  auto lig = std::dynamic_pointer_cast<Ligacao>(component.NovaLigacao());
  EXPECT_FALSE(lig->Abrir(PluginString(port_, kPassword)));
  EXPECT_NE(lig->Motivo().find("Controlador Inexistente"), std::string::npos) << lig->Motivo();
  EXPECT_EQ(lig->Motivo().find("Seg;re}do"), std::string::npos) << lig->Motivo();
}

TEST_F(DaPostgresTest, UnreachableServerAnswersFalseWithinTheTimeOut) {
  // A closed port refuses at once.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string closedPort = std::to_string(ntohs(addr.sin_port));
  ::close(probe);
  auto lig = NewLigacao();
  EXPECT_FALSE(lig->Abrir(PluginString(closedPort, kPassword)));
  EXPECT_NE(lig->Motivo().find("recusada"), std::string::npos) << lig->Motivo();

  // A server that accepts the connection and never answers: the time-out
  // (2 seconds here) ends the wait. The bound below only proves the call
  // does not hang; it is not a speed figure.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  addr.sin_port = 0;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  len = sizeof addr;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lig->Abrir(PluginString(std::to_string(ntohs(addr.sin_port)), kPassword)));
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(silent);
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_EQ(lig->Motivo().find("Seg;re}do"), std::string::npos) << lig->Motivo();
}

// A server process stopped with SIGSTOP for as long as this lives: it holds
// its connection open and answers nothing, not even its own time-out.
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

// A statement that does not end within TempoConsulta (2 s here) is cancelled
// and reported as a time-out naming the statement: one waiting on a lock,
// which the server ends itself, and one on a frozen server process, which
// only the client can end. The bound on the wait only proves that it ends.
TEST_F(DaPostgresTest, AQueryThatOutlivesTheQueryTimeOutIsCancelledAndToldAsSuch) {
  auto expectTimeout = [](Ligacao& lig) {
    RecordsetPtr rs;
    const auto start = std::chrono::steady_clock::now();
    try {
      lig.ExecutarConsulta("Etiqueta", "SELECT nome\n  FROM clientes", rs, true, 0);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kTempoEsgotado);
      EXPECT_NE(e.Description().find("não respondeu em 2 s (TempoConsulta) à consulta: SELECT nome FROM clientes"),
                std::string::npos)
          << e.Description();
      EXPECT_EQ(e.Source(), "DaLigacao.Etiqueta");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  };
  RecordsetPtr rs;

  {
    SCOPED_TRACE("a lock held by another session");
    auto holder = NewLigacao();
    ASSERT_TRUE(holder->Abrir(PluginString(port_, kPassword))) << holder->Motivo();
    holder->ExecutarConsulta("", "BEGIN; LOCK TABLE clientes IN ACCESS EXCLUSIVE MODE", rs, false, 0);
    auto lig = NewLigacao();
    ASSERT_TRUE(lig->Abrir(PluginString(port_, kPassword))) << lig->Motivo();
    expectTimeout(*lig);
    holder->Fechar();  // the lock goes with its session
    // The server ended the statement: the connection goes on.
    lig->ExecutarConsulta("", "SELECT count(*) FROM clientes", rs, true, 0);
    EXPECT_EQ(rs->Value(0), Variant(2.0));
  }
  {
    SCOPED_TRACE("a frozen server process");
    auto lig = NewLigacao();
    ASSERT_TRUE(lig->Abrir(PluginString(port_, kPassword))) << lig->Motivo();
    lig->ExecutarConsulta("", "SELECT pg_backend_pid()", rs, true, 0);
    const FrozenBackend frozen(rs->Value(0).AsLong());
    ASSERT_TRUE(frozen.Stopped());
    expectTimeout(*lig);
    // The connection was left to the statement: later queries fail at once.
    try {
      lig->ExecutarConsulta("", "SELECT 1", rs, true, 0);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kTempoEsgotado);
      EXPECT_NE(e.Description().find("deixou de responder"), std::string::npos) << e.Description();
    }
    lig->Fechar();
  }
}

}  // namespace
}  // namespace tarvonel::dataaccess
