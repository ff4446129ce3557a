/*
 * Writes and reads OLE DB connection strings. QuoteConnectionValue picks the quoting that Parse
 * undoes, and Parse splits the text into keyword/value pairs kept in written order. Find scans
 * those pairs from the end, so a repeated keyword gives its last value.
 */
#include "core/connection_string.h"

#include "core/text.h"

namespace tarvonel {

namespace {

// The blanks the parser drops around keywords and unquoted values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string QuoteConnectionValue(std::string_view value) {
  // Parse would trim a blank at either end of an unquoted value, so such blanks force quoting just
  // as separators and quotes do.
  const bool blankAtEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  if (!blankAtEnd && value.find_first_of(";=\"'") == std::string_view::npos)
    return std::string(value);
  const bool hasDouble = value.find('"') != std::string_view::npos;
  const bool hasSingle = value.find('\'') != std::string_view::npos;
  // The value holds no single quote, so nothing inside needs doubling: a"b becomes 'a"b'.
  if (hasDouble && !hasSingle) return "'" + std::string(value) + "'";
  // Double quotes cover every other case, including values with both kinds of quote, because Parse
  // doubles only the quote that opened the value: x;"y becomes "x;""y".
  std::string out = "\"";
  for (const char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Position(size_t index) { return "posição " + std::to_string(index + 1); }

}  // namespace

bool ConnectionString::Parse(std::string_view text, ConnectionString& out, std::string& reason) {
  // On failure, out keeps only the pairs read before the error, never pairs from an earlier call.
  out.pairs_.clear();
  reason.clear();
  if (text.find('\0') != std::string_view::npos) {
    reason = "A cadeia de ligação contém um carácter nulo";
    return false;
  }
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i == n) break;
    if (text[i] == ';') {  // empty pair
      ++i;
      continue;
    }
    // Keyword up to the first single '='; "==" stands for '=' in the keyword.
    const size_t keywordStart = i;
    std::string keyword;
    bool foundEquals = false;
    // A ';' also ends the keyword, so text like abc; with no '=' gives the missing-'=' reason
    // instead of running into the next pair.
    while (i < n && text[i] != ';') {
      if (text[i] == '=') {
        // For example, Key==x=1 gives keyword Key=x and value 1.
        if (i + 1 < n && text[i + 1] == '=') {
          keyword += '=';
          i += 2;
          continue;
        }
        foundEquals = true;
        ++i;
        break;
      }
      keyword += text[i++];
    }
    // Blanks are trimmed after "==" is unescaped: " A == B =v" gives keyword "A = B".
    keyword = std::string(TrimBlanks(keyword));
    // Reasons name positions only: after a password whose ';' was left
    // unquoted, what reads as a keyword is the password's tail.
    if (!foundEquals) {
      reason = "Falta '=' depois da palavra-chave (" + Position(keywordStart) + ")";
      return false;
    }
    if (keyword.empty()) {
      reason = "Falta a palavra-chave antes de '=' (" + Position(keywordStart) + ")";
      return false;
    }
    while (i < n && IsBlank(text[i])) ++i;
    std::string value;
    // Only a quote at the first non-blank character opens a quoted value; a later quote in an
    // unquoted value stays literal.
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i];
      const size_t quoteStart = i++;
      bool closed = false;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += text[i++];
      }
      if (!closed) {
        reason = "Aspas por fechar num valor (" + Position(quoteStart) + ")";
        return false;
      }
      while (i < n && IsBlank(text[i])) ++i;
      // Only blanks may follow the closing quote before ';' or the end of text, so "a"b fails at
      // the position of b.
      if (i < n && text[i] != ';') {
        reason = "Texto depois das aspas que fecham um valor (" + Position(i) + ")";
        return false;
      }
    } else {
      // An unquoted value runs to the next ';', so it cannot hold one. Blanks inside it are kept.
      const size_t end = text.find(';', i);
      const size_t stop = end == std::string_view::npos ? n : end;
      value = std::string(TrimBlanks(text.substr(i, stop - i)));
      i = stop;
    }
    if (i < n) ++i;  // the ';'
    out.pairs_.push_back({std::move(keyword), std::move(value)});
  }
  return true;
}

std::optional<std::string> ConnectionString::Find(std::string_view keyword) const {
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
    if (text::EqualsIgnoreCase(it->keyword, keyword)) return it->value;
  return std::nullopt;
}

std::optional<std::string> ConnectionString::FindAny(
    std::initializer_list<std::string_view> keywords) const {
  // The order of the list sets the priority, not the order in the string.
  for (const auto keyword : keywords)
    if (auto value = Find(keyword)) return value;
  return std::nullopt;
}

}  // namespace tarvonel
