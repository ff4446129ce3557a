// The operating system's profile-string functions: an INI file read or
// written one value, one list of names or one deletion per call. Strings are
// UTF-8 here and cut at their first NUL, as the classic calls take C strings;
// the file itself holds Windows-1252 text. Lengths count characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvonel {

class ProfileStrings {
 public:
  virtual ~ProfileStrings() = default;

  // Section and key given: the key's value, or `defaultText` (trailing blanks
  // removed) when the file, the section or the key is missing, cut to
  // size - 1 characters. No key: the names of the section's keys; no section
  // either: the names of all sections; each name followed by a NUL and the
  // list by an extra NUL. A list that does not fit is cut to size - 2
  // characters and two NULs. `buffer` is replaced by the characters copied and
  // their NULs. Answers the number of characters copied, without the final NUL
  // (a value, a whole list) or size - 2 (a cut list). A list never holds the
  // default: a missing section gives an empty list.
  virtual int32_t GetPrivateProfileString(const std::optional<std::string>& section,
                                          const std::optional<std::string>& key,
                                          const std::string& defaultText, std::string& buffer,
                                          int32_t size, const std::string& path) = 0;

  // Section, key and text: sets the key, creating the file, the section and
  // the key as needed. No text: removes the key. No key: removes the section
  // with all its keys, whatever the text. Answers non-zero on success, 0 on
  // failure (the file is then as it was).
  virtual int32_t WritePrivateProfileString(const std::optional<std::string>& section,
                                            const std::optional<std::string>& key,
                                            const std::optional<std::string>& text,
                                            const std::string& path) = 0;
};

}  // namespace tarvonel
