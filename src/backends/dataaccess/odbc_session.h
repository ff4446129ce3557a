// A connection through unixODBC to a server database.
#pragma once

#include <memory>
#include <string>

#include "backends/dataaccess/db_session.h"

namespace tarvonel::dataaccess {

struct OdbcLogon {
  std::string driver;    // registered driver name or path of the driver library
  std::string host;      // host name or address, with "\instance" for a named instance
  std::string port;      // empty for the driver's default
  std::string database;
  std::string user;
  std::string password;
  bool integrated = false;  // the operating system's identity instead of user and password
  std::string attributes;   // further "Key=value;" pairs for the driver, written as given
  int loginTimeoutSeconds = 5;
  int queryTimeoutSeconds = 30;
};

// The ODBC connection string for a logon, values braced where they need it.
// Holds the password: never show or log it.
std::string OdbcConnectionString(const OdbcLogon& logon);

// OdbcSession::Connect as a session. The host's build opens it from the
// module tarvonel-odbc.so, so unixODBC is loaded only by a company that uses it.
std::unique_ptr<DbSession> ConnectOdbc(const OdbcLogon& logon, std::string& reason);

class OdbcSession : public DbSession {
 public:
  // Connects; null with `reason` (driver messages, never the password) when
  // the server refuses, cannot be reached in time, or the driver is missing.
  static std::unique_ptr<OdbcSession> Connect(const OdbcLogon& logon, std::string& reason);
  ~OdbcSession() override;

  // Each statement has `queryTimeoutSeconds`: the driver is told, and the
  // wait is held here too, for a server that cannot honour it (a frozen
  // backend). A statement the server did not end in time is cancelled and
  // left to its thread, which then closes the connection: the session
  // answers every later query with kTempoEsgotado.
  std::shared_ptr<MemoryRecordset> Query(const std::string& sql, bool readOnly,
                                         int32_t maxRows) override;

 private:
  struct Handles;
  explicit OdbcSession(std::shared_ptr<Handles> h);
  std::shared_ptr<Handles> h_;  // null once a statement was abandoned
  std::string abandonedSql_;
};

}  // namespace tarvonel::dataaccess
