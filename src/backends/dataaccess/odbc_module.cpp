// The module side: the sessions of odbc_session.cpp.
#include "backends/dataaccess/odbc_module.h"

#include "core/modules.h"

namespace tarvonel::dataaccess {
namespace {
const OdbcModule kTable{&ConnectOdbc};
}  // namespace
}  // namespace tarvonel::dataaccess

TARVONEL_MODULE(odbc, tarvonel::dataaccess::kTable)
