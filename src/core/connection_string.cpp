#include "core/connection_string.h"

namespace tarvonel {

std::string QuoteConnectionValue(std::string_view value) {
  const bool blankAtEnd = !value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                                             value.front() == '\t' || value.back() == '\t');
  if (!blankAtEnd && value.find_first_of(";=\"'") == std::string_view::npos)
    return std::string(value);
  const bool hasDouble = value.find('"') != std::string_view::npos;
  const bool hasSingle = value.find('\'') != std::string_view::npos;
  if (hasDouble && !hasSingle) return "'" + std::string(value) + "'";
  std::string out = "\"";
  for (const char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace tarvonel
