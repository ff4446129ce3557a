// The text of one INI file, read and edited with the classic profile-string
// rules: names matched without regard to letter case, blanks (space, tab,
// vertical tab) around names and values ignored, the first of duplicate sections or keys wins, and every
// line an edit does not touch kept byte for byte (comments, unrelated lines,
// line ends, bytes that are not valid text).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvonel::profile {

class IniText {
 public:
  // Views `bytes`, which must outlive this object. The text is Windows-1252,
  // or UTF-8 when it starts with a UTF-8 byte-order mark.
  explicit IniText(std::string_view bytes);

  // Names and values in and out of these members are UTF-8.

  // Value of `key` in the first section named `section`, blanks around it and
  // one pair of enclosing quotes removed; nullopt when the key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Key names of the first section named `section`, each once, in file order.
  std::vector<std::string> KeyNames(std::string_view section) const;
  // Section names, each once, in file order.
  std::vector<std::string> SectionNames() const;

  // Edited copies of the text; nullopt when the edit would change nothing.
  // A new key goes after the last key of its section, a new section at the
  // end; new lines, and an updated last line that had none, take the file's
  // line end (CRLF for a file without one). A value with blanks at its edges or enclosing quotes is stored in double
  // quotes, so that it reads back as given.
  std::optional<std::string> WithValue(std::string_view section, std::string_view key,
                                       std::string_view value) const;
  // Every line of `key` in the first section named `section` removed.
  std::optional<std::string> WithoutKey(std::string_view section, std::string_view key) const;
  // Every section named `section` removed, header and lines.
  std::optional<std::string> WithoutSection(std::string_view section) const;

  // False for names and values that would not read back as themselves once
  // written: line breaks anywhere, "]" in a section name, "=" in a key name, a
  // key name starting with ";" or "[", a tab or vertical tab at the edge of a
  // name (spaces there are dropped, as Windows drops them).
  static bool Writable(std::string_view section, std::string_view key, std::string_view value);
  // Whether the file's encoding has every character of `utf8` (which must be
  // valid UTF-8): Windows-1252, or all of Unicode in a UTF-8 file.
  bool CanHold(std::string_view utf8) const;

 private:
  enum class Kind { Blank, Comment, Section, Key, Other };
  struct Line {
    size_t begin = 0;  // content, without the line end
    size_t end = 0;
    size_t next = 0;   // start of the next line
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
  };
  class Name;

  std::vector<Line> Lines() const;
  // Calls `visit(line)` for each line until it returns false. `wantKeys()`
  // says whether key lines matter at that point; when not, the scan jumps to
  // the next section header, which keeps a scan past other sections cheap.
  template <class Visit, class WantKeys>
  void ForEachLine(Visit visit, WantKeys wantKeys) const;
  template <class Visit>
  void ForEachLine(Visit visit) const {
    ForEachLine(visit, [] { return true; });
  }
  Line ParseLine(size_t begin, size_t end, size_t next, bool keys) const;
  size_t LineBreak(size_t pos) const;
  size_t NextHeader(size_t pos) const;
  size_t AfterBreak(size_t end) const;
  std::string Encode(std::string_view utf8) const;
  std::string Decode(std::string_view bytes) const;
  std::string_view LineEnd() const;

  std::string_view bytes_;
  size_t start_ = 0;  // after a byte-order mark
  bool utf8_ = false;
};

}  // namespace tarvonel::profile
