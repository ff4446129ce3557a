/*
 * Opens a company connection from an OLE DB style connection string. Abrir parses the string,
 * takes the data source, catalog, credentials and connect time-out, then either opens a SQLite
 * file when DatabaseFile recognises one or builds an OdbcLogon from the options and connects
 * through ConnectOdbc. Every refusal goes through Recusar, which stores the reason with the
 * password masked; on success the parts are kept for the getters. ExecutarConsulta runs queries on
 * the open session and masks the password in any Error it passes on.
 */
#include "backends/dataaccess/ligacao.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>

#include "backends/dataaccess/odbc_session.h"
#include "backends/dataaccess/sqlite_session.h"
#include "core/connection_string.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         text::EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

// The database file a data source names, or empty when it names a server:
// a path (it holds '/'), a name ending as database files do, or an existing
// file. Relative names are taken from the common folder.
std::string DatabaseFile(const std::string& dataSource, const std::string& pastaComum) {
  // Abrir only calls this with a non-empty data source. "/srv/a.db" is kept as it is, while "a.db"
  // becomes pastaComum + "/a.db".
  const std::string path =
      dataSource.front() == '/' ? dataSource : pastaComum + "/" + dataSource;
  // Tests run in order: any '/' means a file, then a known extension, then an existing regular
  // file. A name such as "SRV01" with no file of that name ends empty, which means a server.
  if (dataSource.find('/') != std::string::npos) return path;
  for (const char* ext : {".db", ".db3", ".sqlite", ".sqlite3"})
    if (EndsWithIgnoreCase(dataSource, ext)) return path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  return {};
}

// Integrated-security values that count as on. Anything else, including an empty value, means the
// user and password are used.
bool IsYes(std::string_view v) {
  return text::EqualsIgnoreCase(v, "SSPI") || text::EqualsIgnoreCase(v, "true") ||
         text::EqualsIgnoreCase(v, "yes");
}

// "host", "host\instance", "host,port", "tcp:host,port".
void SplitServer(std::string server, std::string& host, std::string& port) {
  // "tcp:" is stripped only when something follows it. For example, "tcp:db1,1433" gives host
  // "db1" and port "1433". ".\SQL" stays as host ".\SQL", because only a bare "." or "(local)"
  // becomes localhost.
  if (server.size() > 4 && text::EqualsIgnoreCase(std::string_view(server).substr(0, 4), "tcp:"))
    server.erase(0, 4);
  port.clear();
  if (const auto comma = server.rfind(','); comma != std::string::npos) {
    port = text::Trim(server.substr(comma + 1));
    server.resize(comma);
  }
  host = text::Trim(server);
  if (host == "." || text::EqualsIgnoreCase(host, "(local)")) host = "localhost";
}

}  // namespace

OdbcLogon OdbcLogonFor(const DataAccessOptions& options, const std::string& provider,
                       const std::string& dataSource, const std::string& database,
                       const std::string& user, const std::string& password, bool integrated) {
  OdbcLogon logon;
  // The driver comes from the options by provider and data source, and the extra attributes by
  // provider. An empty driver is Abrir's cue to refuse.
  logon.driver = options.Controlador(provider, dataSource);
  logon.attributes = options.Atributos(provider);
  SplitServer(dataSource, logon.host, logon.port);
  logon.database = database;
  // An integrated logon carries no user or password, so OdbcConnectionString writes
  // Trusted_Connection in their place.
  logon.user = integrated ? "" : user;
  logon.password = integrated ? "" : password;
  logon.integrated = integrated;
  // Abrir replaces the login time-out afterwards with the one from the connection string, when
  // that string gives one.
  logon.loginTimeoutSeconds = options.tempoLigacao;
  logon.queryTimeoutSeconds = options.tempoConsulta;
  return logon;
}

std::string MaskSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  // Only where the secret stands apart, so a short password does not mask
  // letters of ordinary words; a driver that echoes it quotes or spaces it.
  auto wordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  for (size_t pos = text.find(secret); pos != std::string::npos;) {
    const size_t end = pos + secret.size();
    // A side needs a boundary only when the secret's edge on that side is a word character. With
    // secret "ab1", "xab1" is left alone but "(ab1)" becomes "(****)".
    const bool apart = (pos == 0 || !wordChar(text[pos - 1]) || !wordChar(secret.front())) &&
                       (end == text.size() || !wordChar(text[end]) || !wordChar(secret.back()));
    if (apart) {
      text.replace(pos, secret.size(), "****");
      // The search resumes after the four stars, so the mask is never matched again. The
      // non-matching branch advances by one, so the loop always ends.
      pos = text.find(secret, pos + 4);
    } else {
      pos = text.find(secret, pos + 1);
    }
  }
  return text;
}

Ligacao::Ligacao(std::shared_ptr<const OptionsCell> options)
    : options_(std::move(options)) {}

// Always answers false, so Abrir can return its result directly.
bool Ligacao::Recusar(std::string motivo, const std::string& password) {
  motivo_ = MaskSecret(std::move(motivo), password);
  return false;
}

bool Ligacao::Abrir(const std::string& connectionString) {
  // Closed first, so a failed Abrir leaves the object closed rather than still on the previous
  // session.
  Fechar();
  const std::shared_ptr<const DataAccessOptions> options = options_->Get();
  motivo_.clear();
  ConnectionString cs;
  std::string reason;
  // No password is known at this point, so nothing is masked.
  if (!ConnectionString::Parse(connectionString, cs, reason))
    return Recusar("Cadeia de ligação inválida: " + reason, {});

  const std::string dataSource =
      cs.FindAny({"Data Source", "Server", "Address", "Addr", "Network Address"}).value_or("");
  const std::string baseDados = cs.FindAny({"Initial Catalog", "Database"}).value_or("");
  const bool integrada = IsYes(cs.FindAny({"Integrated Security", "Trusted_Connection"})
                                   .value_or(""));
  // With integrated security the user and password keywords are ignored, so nothing from them is
  // stored or masked.
  const std::string utilizador = integrada ? "" : cs.FindAny({"User Id", "UID", "User"}).value_or("");
  const std::string password = integrada ? "" : cs.FindAny({"Password", "PWD"}).value_or("");
  int tempoLigacao = options->tempoLigacao;
  // Only whole non-negative integers are accepted. "15" sets 15 s, "0" keeps the options' value,
  // and "15s" or "-1" refuse the open.
  if (const auto t = cs.FindAny({"Connect Timeout", "Connection Timeout", "Timeout"})) {
    int v = 0;
    const auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
    if (ec != std::errc() || end != t->data() + t->size() || v < 0)
      return Recusar("Tempo de ligação inválido na cadeia de ligação", password);
    if (v > 0) tempoLigacao = v;
  }
  if (dataSource.empty())
    return Recusar("A cadeia de ligação não indica a origem de dados (Data Source)", password);

  // A file data source goes to SQLite with only the query time-out; the provider and credentials
  // play no part.
  const std::string ficheiro = DatabaseFile(dataSource, options->pastaComum);
  if (!ficheiro.empty()) {
    session_ = SqliteSession::Open(ficheiro, options->tempoConsulta, reason);
  } else {
    std::string provider = cs.Find("Provider").value_or("");
    // Under MSDataShape the provider that actually reaches the database is given by "Data
    // Provider".
    if (text::EqualsIgnoreCase(provider, "MSDataShape"))
      provider = cs.Find("Data Provider").value_or("");
    if (provider.empty())
      return Recusar("A cadeia de ligação não indica o fornecedor (Provider)", password);
    OdbcLogon logon =
        OdbcLogonFor(*options, provider, dataSource, baseDados, utilizador, password, integrada);
    if (logon.driver.empty())
      return Recusar("Não há controlador ODBC definido para o fornecedor " + provider, password);
    logon.loginTimeoutSeconds = tempoLigacao;
    // Anything ConnectOdbc throws, such as a failure to create the ODBC environment, becomes the
    // reason instead of escaping Abrir.
    try {
      session_ = ConnectOdbc(logon, reason);
    } catch (...) {
      reason = CurrentError().Description();
    }
    if (!session_) reason = "Ligação a " + dataSource + " recusada: " + reason;
  }
  if (!session_) return Recusar(reason, password);

  // The parts are stored only once a session is open. A refusal leaves servidor_ and the others as
  // they were.
  servidor_ = dataSource;
  baseDados_ = baseDados;
  utilizador_ = utilizador;
  password_ = password;
  return true;
}

void Ligacao::Fechar() { session_.reset(); }

void Ligacao::ExecutarConsulta(const std::string& comando, const std::string& consulta,
                               RecordsetPtr& rs, bool emLeitura, int32_t opcoes) {
  // The error source is "DaLigacao" or "DaLigacao.<comando>".
  const std::string fonte = comando.empty() ? kFonteLigacao : std::string(kFonteLigacao) + "." + comando;
  if (!session_)
    Raise(err::kRecordsetClosed, "A operação não é permitida quando o objecto está fechado.",
          fonte);
  // A negative row limit is refused; 0 passes through and means all rows.
  if (opcoes < 0) Raise(err::kInvalidCall, fonte);
  try {
    rs = session_->Query(consulta, emLeitura, opcoes);
  } catch (const Error& e) {
    // Keeps the error number, masks the text with the open connection's password and replaces the
    // source. Exceptions that are not Error pass through unchanged.
    throw Error(e.Number(), MaskSecret(e.Description(), password_), fonte);
  }
}

}  // namespace tarvonel::dataaccess
