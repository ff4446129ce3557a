// Report data through ODBC as a module (tarvonel-report_odbc.so): unixODBC is
// loaded only by a report whose data comes from a server database.
#pragma once

#include "backends/reportrt/odbc_source.h"

namespace tarvonel::reportrt {

struct ReportOdbcModule {
  std::unique_ptr<QuerySession> (*open)(const std::string& connectionString, int loginTimeoutSeconds,
                                        int queryTimeoutSeconds);
};

}  // namespace tarvonel::reportrt
