// Portuguese collation of plain ASCII texts without ICU: the same sort keys,
// byte for byte, that ICU gives them, so that keys made here and keys made by
// ICU for other texts sort together. Customer codes, document numbers and the
// like are ASCII, and sorting them then needs no collation module.
#pragma once

#include <string>
#include <string_view>

namespace tarvonel::engine {

// Whether the keys below are those of the ICU this was built against (off
// for an ICU whose weights were not checked).
bool AsciiCollationAvailable();
// ICU's sort key of `text` (terminating NUL included) into `key`; false,
// with `key` untouched, when `text` has a byte outside ASCII or the fast
// path is off.
bool AsciiCollationKey(std::string_view text, std::string& key);
// CollateUtf8 for two ASCII texts; false when either is not ASCII.
bool AsciiCollate(std::string_view a, std::string_view b, int& result);

}  // namespace tarvonel::engine
