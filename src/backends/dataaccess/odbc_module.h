// ODBC sessions as a module (tarvonel-odbc.so): unixODBC is loaded only when
// a company's database is reached through it.
#pragma once

#include "backends/dataaccess/odbc_session.h"

namespace tarvonel::dataaccess {

struct OdbcModule {
  std::unique_ptr<DbSession> (*connect)(const OdbcLogon& logon, std::string& reason);
};

}  // namespace tarvonel::dataaccess
