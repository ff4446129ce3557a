// The embedded connection: a SQLite database file.
#pragma once

#include <memory>
#include <string>

#include "backends/dataaccess/db_session.h"

struct sqlite3;

namespace tarvonel::dataaccess {

class SqliteSession : public DbSession {
 public:
  // Opens an existing database file for reading and writing; never creates
  // one. Null with `reason` when the file is missing or not a database.
  static std::unique_ptr<SqliteSession> Open(const std::string& path, int busyTimeoutSeconds,
                                             std::string& reason);
  ~SqliteSession() override;

  std::shared_ptr<MemoryRecordset> Query(const std::string& sql, bool readOnly,
                                         int32_t maxRows) override;

 private:
  explicit SqliteSession(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace tarvonel::dataaccess
