// ConnectOdbc for the host: the sessions live in the module tarvonel-odbc.so.
#include "backends/dataaccess/odbc_module.h"
#include "core/modules.h"

namespace tarvonel::dataaccess {

std::unique_ptr<DbSession> ConnectOdbc(const OdbcLogon& logon, std::string& reason) {
  try {
    return LoadModule<OdbcModule>("odbc").connect(logon, reason);
  } catch (const ModuleError& e) {
    // Told as the connection's reason, as a missing driver is.
    reason = e.Description();
    return nullptr;
  }
}

}  // namespace tarvonel::dataaccess
