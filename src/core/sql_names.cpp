#include "core/sql_names.h"

#include "core/text.h"

namespace tarvonel {

std::string FoldQuotedIdentifiers(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c != '\'' && c != '"') {
      out += c;
      ++i;
      continue;
    }
    // A literal or an identifier runs to its closing quote; a doubled quote
    // stands for one inside it.
    size_t end = i + 1;
    while (end < sql.size()) {
      if (sql[end] == c) {
        if (end + 1 < sql.size() && sql[end + 1] == c) {
          end += 2;
          continue;
        }
        break;
      }
      ++end;
    }
    const std::string part = sql.substr(i, end + 1 - i);
    out += c == '"' ? text::LCase(part) : part;
    i = end + 1;
  }
  return out;
}

bool FoldsIdentifiers(const std::string& dbmsName) { return text::EqualsIgnoreCase(dbmsName, "PostgreSQL"); }

}  // namespace tarvonel
