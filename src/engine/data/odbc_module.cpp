// The module side: the sessions of odbc_source.cpp.
#include "engine/data/odbc_module.h"

#include "core/modules.h"

namespace tarvonel::engine {
namespace {
const ReportOdbcModule kTable{&OpenOdbcSession};
}  // namespace
}  // namespace tarvonel::engine

TARVONEL_MODULE(report_odbc, tarvonel::engine::kTable)
