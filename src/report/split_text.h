// Splitting a text at every occurrence of a separator, as the classic Split
// does with no limit: an empty text gives no pieces at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvonel {

inline std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
       start = at + separator.size())
    pieces.emplace_back(text.substr(start, at - start));
  pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace tarvonel
