// Report data from a server database through unixODBC, with the query's
// values bound as parameters.
#pragma once

#include <memory>
#include <string>

#include "engine/data/data_source.h"

namespace tarvonel::engine {

// Connects with an ODBC connection string (which holds the password: never
// shown); raises kLogonFailed with the driver's reason otherwise. Each query
// of the session that has not ended after `queryTimeoutSeconds` is cancelled
// and raises kQueryTimeout naming its tables.
std::unique_ptr<QuerySession> OpenOdbcSession(const std::string& connectionString, int loginTimeoutSeconds,
                                              int queryTimeoutSeconds);

}  // namespace tarvonel::engine
