// OLE DB connection strings: "Keyword=value;" pairs.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvonel {

// A value as it must stand in a connection string so that it reads back
// unchanged: plain values as they are; a value holding ';', '=', a quote or
// blanks (space, tab, CR, LF) at either end in double quotes with inner double
// quotes doubled, or in single quotes when it holds double quotes but no
// single quote. A value holding a NUL cannot stand in a connection string:
// the parser refuses the string.
std::string QuoteConnectionValue(std::string_view value);

// A parsed connection string. Keywords are matched without regard to letter
// case; a keyword given twice keeps its last value, as OLE DB does.
class ConnectionString {
 public:
  struct Pair {
    std::string keyword;
    std::string value;
  };

  // Reads `text` by the OLE DB rules: pairs separated by ';', blanks around
  // keywords and unquoted values ignored, values in double or single quotes
  // with the quote doubled inside, "==" for an '=' inside a keyword, empty
  // pairs skipped. False for a malformed string, with `reason` naming the
  // position; the reason quotes nothing of the string, since values carry
  // passwords and a password's unquoted ';' makes its tail read as a keyword.
  static bool Parse(std::string_view text, ConnectionString& out, std::string& reason);

  // The value of `keyword`, or nothing when the string does not name it.
  std::optional<std::string> Find(std::string_view keyword) const;
  // The value of the first of `keywords` that the string names.
  std::optional<std::string> FindAny(std::initializer_list<std::string_view> keywords) const;
  // Pairs in the order written, repeated keywords included.
  const std::vector<Pair>& Pairs() const { return pairs_; }

 private:
  std::vector<Pair> pairs_;
};

}  // namespace tarvonel
