// One open database connection behind DaLigacao: SQLite or ODBC.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backends/dataaccess/memory_recordset.h"

namespace tarvonel::dataaccess {

// Error number of a statement the database rejected (the classic OLE DB
// "errors in command" code); the description is the database's own message.
inline constexpr int32_t kErroConsulta = -2147217900;
// A statement that did not end within the query time-out (OLE DB's "query
// timeout expired"); it was cancelled.
inline constexpr int32_t kTempoEsgotado = -2147217871;
inline constexpr char kFonteLigacao[] = "DaLigacao";

class DbSession {
 public:
  virtual ~DbSession() = default;
  // Runs `sql` and returns its first result, read whole. A statement without
  // result columns gives a closed recordset. `readOnly`: statements that
  // would write are refused where the database can tell. `maxRows` > 0 stops
  // after that many rows. A rejected statement raises kErroConsulta; one that
  // has not ended within the query time-out raises kTempoEsgotado.
  virtual std::shared_ptr<MemoryRecordset> Query(const std::string& sql, bool readOnly,
                                                 int32_t maxRows) = 0;
};

}  // namespace tarvonel::dataaccess
