// Where a report's rows come from: a session on the database that a table's
// logon names, running the report's query with its values bound.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/layout/layout.h"
#include "engine/data/query.h"

struct sqlite3;

namespace tarvonel {
class DataAccess;
}

namespace tarvonel::engine {

// A table's logon: the stored connection, overridden by SetLogOnInfo or the
// connection properties. The password lives here only, in memory.
struct Logon {
  std::string provider;
  std::string dataSource;
  std::string catalog;
  std::string user;
  std::string password;
};

class QuerySession {
 public:
  virtual ~QuerySession() = default;
  // Runs the query; raises the database's message when it is refused.
  virtual DataSet Run(const Query& query) = 0;
};

class DataConnector {
 public:
  virtual ~DataConnector() = default;
  // A session for the logon; raises (never naming the password) when the
  // database cannot be reached or refuses the logon.
  virtual std::unique_ptr<QuerySession> Open(const Logon& logon) = 0;
  // Whether the logon works and `table` can be read. False, without an
  // error, for a refused logon, an unreachable server or a missing table.
  // A probe that runs out of time (a locked table) proves the logon and
  // answers true: the report's own query then tells of the time-out.
  virtual bool Test(const Logon& logon, const std::string& table) = 0;
};

// A session on an open SQLite database, which it closes when it goes.
std::unique_ptr<QuerySession> MakeSqliteSession(sqlite3* db);

// Text of a database column as the report keeps it: UTF-8 as it is, any
// other bytes read as Windows-1252, the code page legacy imports leave.
std::string DatabaseText(std::string bytes);

// True when the data source names a SQLite database file: a path, a name
// ending as database files do, or an existing file.
bool IsDatabaseFile(const std::string& dataSource);

// The ODBC connection string for a server logon (driver chosen by the
// provider, server, database, user, password), or empty text when the
// provider has no driver. Holds the password: never show or log it.
using OdbcConnectionStringFor = std::function<std::string(const Logon&)>;

// Database files (SQLite) are read here directly with bound values; other
// sources are read through ODBC with the connection string that `odbc` makes
// (without one they are refused with a clear error). Connectivity tests of
// server sources go through the data-access component's connection
// (`dataAccess` may be null: then they answer False). Relative database file
// names are taken from `baseFolder`.
// `loginTimeoutSeconds`: how long a server may take to accept a logon;
// `queryTimeoutSeconds`: how long a query on a server may run.
std::unique_ptr<DataConnector> MakeDataConnector(DataAccess* dataAccess, std::string baseFolder,
                                                 OdbcConnectionStringFor odbc = {}, int loginTimeoutSeconds = 5,
                                                 int queryTimeoutSeconds = 30);

namespace err {
inline constexpr int32_t kDatabase = -2147217900;  // the database refused a statement
inline constexpr int32_t kLogonFailed = -2147217843;
inline constexpr int32_t kQueryTimeout = -2147217871;  // a query did not end in time: cancelled
}

}  // namespace tarvonel::engine
