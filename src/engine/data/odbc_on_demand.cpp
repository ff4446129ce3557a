// OpenOdbcSession for the host: the sessions live in the module
// tarvonel-report_odbc.so. A missing module raises error 429 with its path.
#include "engine/data/odbc_module.h"
#include "core/modules.h"

namespace tarvonel::engine {

std::unique_ptr<QuerySession> OpenOdbcSession(const std::string& connectionString, int loginTimeoutSeconds,
                                              int queryTimeoutSeconds) {
  return LoadModule<ReportOdbcModule>("report_odbc").open(connectionString, loginTimeoutSeconds, queryTimeoutSeconds);
}

}  // namespace tarvonel::engine
