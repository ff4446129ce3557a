// Report data through ODBC as a module (tarvonel-report_odbc.so): unixODBC is
// loaded only by a report whose data comes from a server database.
#pragma once

#include "engine/data/odbc_source.h"

namespace tarvonel::engine {

struct ReportOdbcModule {
  std::unique_ptr<QuerySession> (*open)(const std::string& connectionString, int loginTimeoutSeconds,
                                        int queryTimeoutSeconds);
};

}  // namespace tarvonel::engine
