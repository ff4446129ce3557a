// Collation for the host: ICU lives in the module tarvonel-collation.so.
#include "engine/data/collation.h"
#include "engine/data/collation_ascii.h"
#include "core/modules.h"

namespace tarvonel::engine {

namespace {

// Looked up once, not per call: a sort asks for a key per row. A failed load
// is not kept, so the next call tries again and raises the same error.
const CollationModule& Module() {
  static const CollationModule& table = LoadModule<CollationModule>("collation");
  return table;
}

}  // namespace

// Plain ASCII texts (codes, numbers) are collated here, so sorting them does
// not load ICU.
std::string CollationKey(std::string_view utf8) {
  std::string key;
  if (AsciiCollationKey(utf8, key)) return key;
  return Module().key(utf8);
}

int CollateUtf8(std::string_view a, std::string_view b) {
  if (int r; AsciiCollate(a, b, r)) return r;
  return Module().compare(a, b);
}

}  // namespace tarvonel::engine
