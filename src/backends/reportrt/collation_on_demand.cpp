// Collation for the host: ICU lives in the module tarvonel-collation.so.
#include "backends/reportrt/collation.h"
#include "core/modules.h"

namespace tarvonel::reportrt {

std::string CollationKey(std::string_view utf8) {
  return LoadModule<CollationModule>("collation").key(utf8);
}

int CollateUtf8(std::string_view a, std::string_view b) {
  return LoadModule<CollationModule>("collation").compare(a, b);
}

}  // namespace tarvonel::reportrt
