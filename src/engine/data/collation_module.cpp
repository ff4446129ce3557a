// The module side: the calls of collation_icu.cpp.
#include "engine/data/collation.h"
#include "core/modules.h"

namespace tarvonel::engine {
namespace {
const CollationModule kTable{&CollationKey, &CollateUtf8};
}  // namespace
}  // namespace tarvonel::engine

TARVONEL_MODULE(collation, tarvonel::engine::kTable)
