// The module side: the sessions of odbc_source.cpp.
#include "backends/reportrt/odbc_module.h"

#include "core/modules.h"

namespace tarvonel::reportrt {
namespace {
const ReportOdbcModule kTable{&OpenOdbcSession};
}  // namespace
}  // namespace tarvonel::reportrt

TARVONEL_MODULE(report_odbc, tarvonel::reportrt::kTable)
