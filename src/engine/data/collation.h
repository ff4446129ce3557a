// Portuguese collation of texts (ICU), for sorting and grouping. The host
// gets it from the module tarvonel-collation.so, opened by the first report
// that sorts texts, so that a command which sorts nothing does not load ICU.
#pragma once

#include <string>
#include <string_view>

namespace tarvonel::engine {

// Bytes that compare (as plain bytes) as `utf8` collates.
std::string CollationKey(std::string_view utf8);
// <0, 0 or >0 as `a` collates before, with or after `b`.
int CollateUtf8(std::string_view a, std::string_view b);

// The module's table.
struct CollationModule {
  std::string (*key)(std::string_view utf8);
  int (*compare)(std::string_view a, std::string_view b);
};

}  // namespace tarvonel::engine
