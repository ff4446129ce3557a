// Text helpers. Strings are UTF-8 in memory; every length and position here
// counts characters (code points), never bytes. Positions are 1-based, as the
// classic string functions have them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvonel::text {

// Number of characters.
size_t Len(std::string_view s);
// First / last `count` characters (all of them when count exceeds the length).
std::string Left(std::string_view s, size_t count);
std::string Right(std::string_view s, size_t count);
// `count` characters from position `start` (1-based); npos means to the end.
// Raises error 5 when start is 0.
std::string Mid(std::string_view s, size_t start, size_t count = std::string::npos);
// Position (1-based) of `needle` in `hay` from position `start`, 0 when absent.
// An empty needle is found at `start`. `ignoreCase` compares as UCase does.
size_t InStr(size_t start, std::string_view hay, std::string_view needle, bool ignoreCase = false);
// Blanks (spaces only) removed from the left, the right or both ends.
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string Trim(std::string_view s);
// Upper and lower case for Latin, Greek and Cyrillic letters; other
// characters unchanged.
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string Replace(std::string_view s, std::string_view find, std::string_view with);

// Ordering by UTF-16 code units, as a binary comparison of Unicode strings
// has it (characters beyond the basic plane sort by their surrogates).
int CompareUtf16(std::string_view a, std::string_view b);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// Decodes one character at `pos` (advanced past it); invalid bytes decode to
// U+FFFD one byte at a time.
char32_t DecodeUtf8(std::string_view s, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// Windows-1252: a character the code page cannot hold becomes '?'.
std::string ToCp1252(std::string_view utf8);
std::string FromCp1252(std::string_view bytes);

}  // namespace tarvonel::text
