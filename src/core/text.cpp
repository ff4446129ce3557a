/*
 * Character-level string functions over UTF-8, all built on DecodeUtf8 and AppendUtf8. A character
 * position becomes a byte offset by decoding from the start, so each positional call takes time
 * linear in the prefix it walks. The case, UTF-16 and Windows-1252 conversions share the same
 * decoder, so malformed input becomes U+FFFD instead of failing. Only Mid and InStr raise, and
 * only when start is 0.
 */
#include "core/text.h"

#include <algorithm>

#include "core/error.h"

namespace tarvonel::text {
namespace {

// Byte offset of the character at 0-based index `index` (s.size() past the end).
size_t ByteOffset(std::string_view s, size_t index) {
  // Decodes one character per step. An index past the end stops at s.size(), which is how Left,
  // Mid and InStr clamp oversized counts and positions.
  size_t pos = 0;
  while (index > 0 && pos < s.size()) {
    DecodeUtf8(s, pos);
    --index;
  }
  return pos;
}

char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  // Latin-1 lower-case letters sit 32 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is left as
  // it is, and 0xFF has its capital outside Latin-1, at 0x178.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, with the shifted runs.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    // Outside the shifted runs, odd code points are lower case, so 0x101 becomes 0x100. 0x138 and
    // 0x149 stay unchanged, and 0x131 and 0x17F are handled just above.
    return (c % 2 == 1 && c != 0x138 && c != 0x149) ? c - 1 : c;
  }
  // 0x3C2 is excluded and stays unchanged. The other offsets are fixed: 0x3B1 becomes 0x391, and
  // 0x450..0x45F move down by 80 to 0x400..0x40F.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 32;                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

char32_t LowerOf(char32_t c) {
  // Mirrors UpperOf with the same offsets, so the regular pairs round-trip; for example, 0x101
  // goes to 0x100 and back to 0x101.
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x130) return 'i';
    return (c % 2 == 0 && c != 0x138) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

template <class F>
std::string MapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  // Decodes and re-encodes every character, so invalid bytes come out as U+FFFD even when f leaves
  // them alone. The reserve is only an estimate, because a mapped character can change byte
  // length.
  for (size_t pos = 0; pos < s.size();) AppendUtf8(out, f(DecodeUtf8(s, pos)));
  return out;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined ones, which
// decode to the C1 control of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // extra counts the continuation bytes, and min is the smallest code point that length may
  // encode. The range check below uses min to reject overlong forms, such as C0 80 for NUL.
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else { ++pos; return 0xFFFD; }
  if (pos + extra >= s.size()) {  // truncated sequence
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogate code points and values above U+10FFFF are not valid in UTF-8 and also decode as
  // U+FFFD, consuming one byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return 0xFFFD; }
  pos += extra + 1;
  return cp;
}

// Expects cp to be at most 0x10FFFF. Each branch writes the lead-byte marker for its length; for
// example, 0xE9 takes the two-byte branch and yields C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const size_t before = pos;
    if (DecodeUtf8(s, pos) == 0xFFFD) {
      // A literal U+FFFD is three bytes; an invalid sequence advances one.
      if (pos - before != 3) return false;
    }
  }
  return true;
}

size_t Len(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) DecodeUtf8(s, pos);
  return n;
}

std::string Left(std::string_view s, size_t count) { return std::string(s.substr(0, ByteOffset(s, count))); }

std::string Right(std::string_view s, size_t count) {
  const size_t len = Len(s);
  // Counting characters first lets Right take the suffix by character index. A count of 0 gives
  // len - 0, so ByteOffset lands at the end and the result is empty.
  if (count >= len) return std::string(s);
  return std::string(s.substr(ByteOffset(s, len - count)));
}

std::string Mid(std::string_view s, size_t start, size_t count) {
  if (start == 0) Raise(err::kInvalidCall);
  const size_t from = ByteOffset(s, start - 1);
  const std::string_view rest = s.substr(from);
  if (count == std::string::npos) return std::string(rest);
  return std::string(rest.substr(0, ByteOffset(rest, count)));
}

size_t InStr(size_t start, std::string_view hay, std::string_view needle, bool ignoreCase) {
  if (start == 0) Raise(err::kInvalidCall);
  std::string h, n;
  // Upper-casing happens before any offset is computed, and the result is a character index. A
  // mapping that changes byte length, such as 0x131 (two bytes) to 'I' (one byte), therefore does
  // not shift the returned position.
  if (ignoreCase) {
    h = UCase(hay);
    n = UCase(needle);
    hay = h;
    needle = n;
  }
  const size_t from = ByteOffset(hay, start - 1);
  // A start beyond the text finds nothing, except for an empty needle, which is found up to one
  // past the end. For "abc", start 4 returns 4 and start 5 returns 0.
  if (from >= hay.size() && !(needle.empty() && start - 1 <= Len(hay))) return 0;
  const size_t at = hay.find(needle, from);
  if (at == std::string_view::npos) return 0;
  return Len(hay.substr(0, at)) + 1;
}

std::string LTrim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Trim(std::string_view s) { return LTrim(RTrim(s)); }

std::string UCase(std::string_view s) { return MapChars(s, UpperOf); }
std::string LCase(std::string_view s) { return MapChars(s, LowerOf); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
  return UCase(a) == UCase(b);
}

std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
  // An empty search string would match at every position without advancing, so the input is
  // returned unchanged.
  if (find.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  // Matches are found from left to right and do not overlap: Replace("aaa", "aa", "b") gives "ba".
  for (size_t at; (at = s.find(find, pos)) != std::string_view::npos; pos = at + find.size()) {
    out.append(s.substr(pos, at - pos));
    out.append(with);
  }
  out.append(s.substr(pos));
  return out;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, pos);
    // A code point above the basic plane becomes a surrogate pair. For U+1F600, subtracting
    // 0x10000 gives 0xF600, which yields 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // Only a high surrogate followed by a low one is joined, and the index then skips the low
    // unit. A lone or reversed surrogate becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

int CompareUtf16(std::string_view a, std::string_view b) {
  // UTF-8 byte order equals code-point order; it differs from UTF-16 order only
  // between U+E000..U+FFFF and the supplementary planes, so compare per
  // character and map those two ranges.
  auto key = [](char32_t c) -> uint32_t {
    if (c >= 0x10000) return 0xD800 + ((c - 0x10000) >> 10);  // high surrogate
    return c;
  };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = DecodeUtf8(a, i);
    const char32_t cb = DecodeUtf8(b, j);
    if (ca == cb) continue;
    const uint32_t ka = key(ca), kb = key(cb);
    // For example, U+FFFD has key 0xFFFD and U+10000 has key 0xD800, so the string with U+10000
    // sorts first. This is the reverse of code-point order.
    if (ka != kb) return ka < kb ? -1 : 1;
    // Same high surrogate: the low surrogates decide.
    return ((ca - 0x10000) & 0x3FF) < ((cb - 0x10000) & 0x3FF) ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    // ASCII and 0xA0..0xFF have the same byte values as in Latin-1 and pass straight through.
    // Every other character is looked up in the 32-entry table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char byte = '?';
    for (int k = 0; k < 32; ++k) {
      // An undefined slot stands for the C1 control of its own byte, so 0x81 passes through
      // FromCp1252 and back through ToCp1252 unchanged.
      const char32_t mapped = kCp1252High[k] ? kCp1252High[k] : static_cast<char32_t>(0x80 + k);
      if (mapped == cp) {
        byte = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += byte;
  }
  return out;
}

std::string FromCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      const char16_t m = kCp1252High[b - 0x80];
      AppendUtf8(out, m ? m : b);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

}  // namespace tarvonel::text
