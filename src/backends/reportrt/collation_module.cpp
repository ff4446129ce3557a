// The module side: the calls of collation_icu.cpp.
#include "backends/reportrt/collation.h"
#include "core/modules.h"

namespace tarvonel::reportrt {
namespace {
const CollationModule kTable{&CollationKey, &CollateUtf8};
}  // namespace
}  // namespace tarvonel::reportrt

TARVONEL_MODULE(collation, tarvonel::reportrt::kTable)
