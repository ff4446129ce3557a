// The company connection: an OLE DB connection string opened on SQLite when
// its data source names a database file, otherwise through ODBC.
#pragma once

#include <memory>
#include <string>

#include "backends/dataaccess/db_session.h"
#include "backends/dataaccess/odbc_session.h"
#include "backends/dataaccess/options.h"
#include "platform/data_access.h"

namespace tarvonel::dataaccess {

class Ligacao : public DaLigacao {
 public:
  // The options are read when the connection opens.
  explicit Ligacao(std::shared_ptr<const OptionsCell> options);

  // Keywords read (letter case ignored): Provider, and Data Provider under
  // MSDataShape; Data Source (Server, Address); Initial Catalog (Database);
  // User Id (UID); Password (PWD); Integrated Security or Trusted_Connection
  // (SSPI, true, yes); Connect Timeout. Other keywords are ignored.
  // False, with Motivo, for a malformed string, a missing database file, a
  // provider without a driver, a refused logon or an unreachable server.
  bool Abrir(const std::string& connectionString) override;
  std::string Servidor() override { return servidor_; }
  std::string BaseDados() override { return baseDados_; }
  std::string Utilizador() override { return utilizador_; }
  std::string Password() override { return password_; }
  void Fechar() override;
  // `comando`, when given, names the query in the error source. `emLeitura`
  // refuses statements that write (SQLite) or asks the driver for read-only
  // access (ODBC). `opcoes` is the most rows to read, 0 for all. Raises error
  // 3704 when the connection is not open, and the database's own message
  // for a rejected query.
  void ExecutarConsulta(const std::string& comando, const std::string& consulta,
                        RecordsetPtr& rs, bool emLeitura, int32_t opcoes) override;
  // Why the last Abrir answered false; empty after a successful one. Never
  // contains the password.
  std::string Motivo() override { return motivo_; }

  bool IsOpen() const { return session_ != nullptr; }

 private:
  bool Recusar(std::string motivo, const std::string& password);

  std::shared_ptr<const OptionsCell> options_;
  std::unique_ptr<DbSession> session_;
  std::string servidor_, baseDados_, utilizador_, password_;
  std::string motivo_;
};

// Text with every occurrence of `secret` masked.
std::string MaskSecret(std::string text, const std::string& secret);

// The ODBC logon for an OLE DB provider and data source ("host",
// "host\instance", "host,port", "tcp:host,port"), with the component's
// driver, attributes and time-outs; an empty driver when the provider has none.
OdbcLogon OdbcLogonFor(const DataAccessOptions& options, const std::string& provider,
                       const std::string& dataSource, const std::string& database,
                       const std::string& user, const std::string& password, bool integrated);

}  // namespace tarvonel::dataaccess
