/*
 * Reads the bytes of a settings file as lines and sorts each into blank, comment, section header
 * or key. It answers lookups (Value, KeyNames, SectionNames) and builds edited copies of the text
 * (WithValue, WithoutKey, WithoutSection), returning nullopt when nothing would change. A UTF-8
 * byte order mark at the start makes names and values UTF-8; otherwise the bytes are Windows-1252.
 * A caller's names are encoded to the file's form and compared without regard to case. ForEachLine
 * drives the lookups and jumps from header to header while no wanted section is open. Edits copy
 * untouched byte ranges verbatim, so line ends, comments and spacing elsewhere keep their form.
 */
#include "backends/profile/ini_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"

namespace tarvonel::profile {
namespace {

// The UTF-8 byte order mark; only its presence at offset 0 switches the file to UTF-8.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The line end for new lines when the file has no line break of its own.
constexpr std::string_view kCrlf = "\r\n";

// Blanks around names and values in the file, as the Windows reader skips
// them. A form feed is not one; CR and LF end lines.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

// Used on what the file holds, e.g. "  Key\t= v " gives the name "Key" and the value "v".
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The names a caller passes lose their spaces only, as with Windows.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A name with such blanks would not read back the same, so Writable refuses it; a value gets
// quotes instead.
bool BlankAtEdge(std::string_view s) {
  return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A value the reader would change (blanks at its edges, or a pair of quotes
// around it) is stored in double quotes, which the reader removes again.
std::string StoredValue(std::string_view encoded) {
  // A value already wrapped in a matching pair would lose it on read, since Value strips one pair:
  // "x" in double quotes is stored with a second pair around it and reads back with one.
  const bool quoted =
      encoded.size() >= 2 && encoded.front() == encoded.back() && IsQuote(encoded.front());
  if (!BlankAtEdge(encoded) && !quoted) return std::string(encoded);
  std::string out;
  out.reserve(encoded.size() + 2);
  out.append("\"").append(encoded).append("\"");
  return out;
}

// Upper case of each Windows-1252 byte, so names compare without a
// conversion per line.
const std::array<unsigned char, 256>& Cp1252Upper() {
  // Built once, by upper-casing each byte through UTF-8; a byte keeps itself when its upper case
  // is not one byte, or comes back as "?" from a byte that is not "?" itself.
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<unsigned char>(b);
      const std::string one(1, static_cast<char>(b));
      const std::string upper = text::ToCp1252(text::UCase(text::FromCp1252(one)));
      if (upper.size() == 1 && (upper != "?" || b == '?')) t[b] = static_cast<unsigned char>(upper[0]);
    }
    return t;
  }();
  return table;
}

// Folding is byte for byte, so different lengths never match.
bool SameCp1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& up = Cp1252Upper();
  for (size_t i = 0; i < a.size(); ++i)
    if (up[static_cast<unsigned char>(a[i])] != up[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

// Used as the key of the "seen" sets, so names that differ only in case are listed once, in their
// first spelling.
std::string FoldCp1252(std::string_view s) {
  const auto& up = Cp1252Upper();
  std::string out(s);
  for (char& c : out) c = static_cast<char>(up[static_cast<unsigned char>(c)]);
  return out;
}

// Names and values from the file are cut at their first NUL before decoding.
std::string_view CutAtNul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

// A name asked for, in the file's encoding, compared as the file compares.
class IniText::Name {
 public:
  // The caller's name loses its spaces, is checked against the file's encoding, and is then
  // encoded, so Matches compares bytes of the same kind.
  Name(const IniText& text, std::string_view utf8)
      : utf8_(text.utf8_), held_(text.CanHold(TrimSpaces(utf8))),
        bytes_(text.Encode(TrimSpaces(utf8))) {}
  // A name the file cannot hold is in no line of it.
  bool Matches(std::string_view fileName) const {
    if (!held_) return false;
    // A UTF-8 file compares with text::EqualsIgnoreCase, a Windows-1252 file with the byte table.
    return utf8_ ? text::EqualsIgnoreCase(fileName, bytes_) : SameCp1252(fileName, bytes_);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  bool utf8_;
  bool held_;
  std::string bytes_;
};

// start_ puts the first line after the mark; each edit copies bytes_[0, start_) first so the mark
// stays.
IniText::IniText(std::string_view bytes) : bytes_(bytes) {
  if (bytes_.substr(0, kBom.size()) == kBom) {
    start_ = kBom.size();
    utf8_ = true;
  }
}

// wantKeys is asked again at each step because visit changes what it reads (the lookups'
// inSection); a false visit ends the walk.
template <class Visit, class WantKeys>
void IniText::ForEachLine(Visit visit, WantKeys wantKeys) const {
  size_t pos = start_;
  while (pos < bytes_.size()) {
    if (!wantKeys()) pos = NextHeader(pos);  // the lines between matter to nobody
    if (pos == bytes_.size()) return;
    const size_t end = LineBreak(pos);
    const size_t next = AfterBreak(end);
    // Asked again after NextHeader: key lines are parsed only once the wanted section is open.
    if (!visit(ParseLine(pos, end, next, wantKeys()))) return;
    pos = next;
  }
}

// CR LF, LF and CR alone each end a line: the first CR or LF from `pos` (or
// the end), found in one pass over the text, sixteen bytes at a time where
// the processor compares them together, else eight.
size_t IniText::LineBreak(size_t pos) const {
  const char* const data = bytes_.data();
  const char* p = data + pos;
  const char* const end = data + bytes_.size();
#if defined(__SSE2__)
  // Each 16-byte block is compared with LF and CR; movemask sets bit i for a matching byte i, and
  // countr_zero gives the first.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (hits != 0) return static_cast<size_t>(p - data) + static_cast<size_t>(std::countr_zero(hits));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // For x = word ^ pattern, (x - ones) & ~x & highs flags each zero byte of x. A borrow can only
    // flag bytes above a true zero, so the lowest flag is right. A break at byte 2 sets bit 23,
    // and 23 / 8 = 2; this needs little-endian byte order.
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t lf = word ^ (kOnes * '\n'), cr = word ^ (kOnes * '\r');
      // A byte that became zero; the lowest one flagged is a true match.
      const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (hit != 0) return static_cast<size_t>(p - data) + static_cast<size_t>(std::countr_zero(hit) / 8);
    }
  }
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return static_cast<size_t>(p - data);
}

// The start of the first line from `pos` (a line's start) that is a section
// header, or the end: a "[" with only blanks before it on its line.
size_t IniText::NextHeader(size_t pos) const {
  // Each "[" found is a header only if blanks alone separate it from the start of its line. In
  // "a[b\n  [S]" the first "[" is skipped and the answer is the start of "  [S]". `pos` must
  // itself be a line start.
  for (size_t at = pos; at < bytes_.size(); ++at) {
    const void* found = std::memchr(bytes_.data() + at, '[', bytes_.size() - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(found) - bytes_.data());
    size_t begin = at;
    while (begin > pos && IsBlank(bytes_[begin - 1])) --begin;
    if (begin == pos || bytes_[begin - 1] == '\n' || bytes_[begin - 1] == '\r') return begin;
  }
  return bytes_.size();
}

// CR LF counts as one break; a lone CR or LF is one byte; at the end of the text the position
// stays there.
size_t IniText::AfterBreak(size_t end) const {
  if (end >= bytes_.size()) return bytes_.size();
  if (bytes_[end] == '\r' && end + 1 < bytes_.size() && bytes_[end + 1] == '\n') return end + 2;
  return end + 1;
}

std::vector<IniText::Line> IniText::Lines() const {
  std::vector<Line> lines;
  ForEachLine([&](const Line& line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

// begin, end and next are kept so an edit can copy any line with its own break.
IniText::Line IniText::ParseLine(size_t begin, size_t end, size_t next, bool keys) const {
  Line line;
  line.begin = begin;
  line.end = end;
  line.next = next;
  if (!keys) {
    // Past other sections only a header matters: its "[" is the first
    // character that is not a blank.
    size_t first = begin;
    while (first < end && IsBlank(bytes_[first])) ++first;
    if (first == end || bytes_[first] != '[') return line;
  }
  const std::string_view content = TrimBlanks(bytes_.substr(begin, end - begin));
  if (content.empty()) {
    line.kind = Kind::Blank;
  } else if (content.front() == ';') {
    line.kind = Kind::Comment;
  } else if (content.front() == '[') {
    // The name ends at the first "]", or at the line end when there is none.
    line.kind = Kind::Section;
    // "[Main] x" and "[Main" both give "Main"; "[]" gives an empty name.
    const size_t close = content.find(']');
    line.name = TrimBlanks(content.substr(1, close == std::string_view::npos ? close : close - 1));
  } else if (!keys) {
    line.kind = Kind::Other;
  } else if (const size_t eq = content.find('='); eq != std::string_view::npos) {
    line.kind = Kind::Key;
    // Only the first "=" splits, so "a = b=c" gives the name "a" and the value "b=c".
    line.name = TrimBlanks(content.substr(0, eq));
    line.value = TrimBlanks(content.substr(eq + 1));
  }
  return line;
}

std::string IniText::Encode(std::string_view utf8) const {
  return utf8_ ? std::string(utf8) : text::ToCp1252(utf8);
}

// Invalid UTF-8 in a marked file is rebuilt with text::DecodeUtf8 and text::AppendUtf8 rather than
// passed on as it is.
std::string IniText::Decode(std::string_view bytes) const {
  if (!utf8_) return text::FromCp1252(bytes);
  if (text::IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) text::AppendUtf8(out, text::DecodeUtf8(bytes, pos));
  return out;
}

// The style comes from the first break after the mark: a file of LF lines gives "\n", a file with
// no break gives CR LF.
std::string_view IniText::LineEnd() const {
  const size_t end = LineBreak(start_);
  if (end == bytes_.size()) return kCrlf;
  return bytes_.substr(end, AfterBreak(end) - end);
}

// A Windows-1252 file holds text only if it survives the round trip through that code page
// unchanged; invalid UTF-8 is refused for both encodings.
bool IniText::CanHold(std::string_view utf8) const {
  if (!text::IsValidUtf8(utf8)) return false;
  return utf8_ || text::FromCp1252(text::ToCp1252(utf8)) == utf8;
}

// Only the first section of that name is searched, and the first matching key there wins. A
// matching pair of quotes is stripped, so k = 'x y' gives "x y".
std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const {
  const Name sectionName(*this, section), keyName(*this, key);
  std::optional<std::string> found;
  bool inSection = false, seenSection = false;
  ForEachLine([&](const Line& line) {
    if (line.kind == Kind::Section) {
      if (seenSection) return false;  // only the first section of that name counts
      inSection = seenSection = sectionName.Matches(line.name);
      return true;
    }
    if (inSection && line.kind == Kind::Key && keyName.Matches(line.name)) {
      std::string_view v = CutAtNul(line.value);
      if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.substr(1, v.size() - 2);
      found = Decode(v);
      return false;
    }
    return true;
  }, [&] { return inSection; });
  return found;
}

// Duplicate keys are listed once, case-insensitively, in their first spelling; only the first
// section of that name counts.
std::vector<std::string> IniText::KeyNames(std::string_view section) const {
  const Name sectionName(*this, section);
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  bool inSection = false, seenSection = false;
  ForEachLine([&](const Line& line) {
    if (line.kind == Kind::Section) {
      if (seenSection) return false;
      inSection = seenSection = sectionName.Matches(line.name);
      return true;
    }
    if (inSection && line.kind == Kind::Key) {
      const std::string_view name = CutAtNul(line.name);
      if (seen.insert(utf8_ ? text::UCase(name) : FoldCp1252(name)).second)
        names.push_back(Decode(name));
    }
    return true;
  }, [&] { return inSection; });
  return names;
}

// wantKeys is always false, so the whole file is walked header to header and no key line is
// parsed.
std::vector<std::string> IniText::SectionNames() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  ForEachLine([&](const Line& line) {
    if (line.kind == Kind::Section) {
      const std::string_view name = CutAtNul(line.name);
      if (seen.insert(utf8_ ? text::UCase(name) : FoldCp1252(name)).second)
        names.push_back(Decode(name));
    }
    return true;
  }, [] { return false; });
  return names;
}

// Three cases: no such section appends a header and the key at the end; a matching key in the
// first such section has its line replaced; otherwise the key goes after that section's last key,
// or after its header.
std::optional<std::string> IniText::WithValue(std::string_view section, std::string_view key,
                                              std::string_view value) const {
  const Name sectionName(*this, section), keyName(*this, key);
  const std::string encoded = StoredValue(Encode(value));
  const std::vector<Line> lines = Lines();
  const std::string_view eol = LineEnd();

  size_t header = lines.size();
  for (size_t i = 0; i < lines.size() && header == lines.size(); ++i)
    if (lines[i].kind == Kind::Section && sectionName.Matches(lines[i].name)) header = i;

  std::string out;
  if (header == lines.size()) {
    out.reserve(bytes_.size() + section.size() + key.size() + value.size() + 8);
    out.assign(bytes_);
    // A last line without a break gets one first. "[A]\nx=1" with section B, key k and value v
    // becomes "[A]\nx=1\n[B]\nk=v\n"; an empty file gets "[B]\r\nk=v\r\n".
    if (!lines.empty() && lines.back().end == lines.back().next) out += eol;
    out.append("[").append(sectionName.Bytes()).append("]").append(eol);
    out.append(keyName.Bytes()).append("=").append(encoded).append(eol);
    return out;
  }

  size_t lastKey = header;
  for (size_t i = header + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i) {
    const Line& line = lines[i];
    if (line.kind != Kind::Key) continue;
    lastKey = i;
    if (!keyName.Matches(line.name)) continue;
    // Keep the name as the file spells it and the line's own end; a last
    // line without one gets the file's, as Windows gives it one.
    std::string replaced = std::string(line.name) + "=" + encoded;
    // An identical line means no change; the writer then answers 1 and leaves the file alone.
    if (bytes_.substr(line.begin, line.end - line.begin) == replaced) return std::nullopt;
    out.reserve(bytes_.size() + replaced.size() + eol.size());
    out.append(bytes_.substr(0, line.begin)).append(replaced);
    if (line.end == line.next) out += eol;
    else out.append(bytes_.substr(line.end));
    return out;
  }

  // lastKey is still the header when the section has no key, so the new key becomes its first
  // line.
  const Line& after = lines[lastKey];
  const std::string_view ownEnd = bytes_.substr(after.end, after.next - after.end);
  const std::string_view lineEnd = ownEnd.empty() ? eol : ownEnd;
  out.reserve(bytes_.size() + key.size() + value.size() + 4);
  out.append(bytes_.substr(0, after.end));
  if (ownEnd.empty()) out += lineEnd;
  else out += ownEnd;
  out.append(keyName.Bytes()).append("=").append(encoded).append(lineEnd);
  out.append(bytes_.substr(after.next));
  return out;
}

std::optional<std::string> IniText::WithoutKey(std::string_view section,
                                               std::string_view key) const {
  const Name sectionName(*this, section), keyName(*this, key);
  const std::vector<Line> lines = Lines();
  // Every matching key in the first section of that name is dropped; later sections of the same
  // name are left as they are.
  std::string out(bytes_.substr(0, start_));
  bool inSection = false, seenSection = false, removed = false;
  for (const Line& line : lines) {
    if (line.kind == Kind::Section) {
      inSection = !seenSection && sectionName.Matches(line.name);
      seenSection = seenSection || inSection;
    } else if (inSection && line.kind == Kind::Key && keyName.Matches(line.name)) {
      removed = true;
      continue;
    }
    out.append(bytes_.substr(line.begin, line.next - line.begin));
  }
  if (!removed) return std::nullopt;
  return out;
}

// Unlike WithoutKey, every section of that name goes, header and lines alike; lines before the
// first header are never removed.
std::optional<std::string> IniText::WithoutSection(std::string_view section) const {
  const Name sectionName(*this, section);
  std::string out(bytes_.substr(0, start_));
  bool inSection = false, removed = false;
  for (const Line& line : Lines()) {
    if (line.kind == Kind::Section) inSection = sectionName.Matches(line.name);
    if (inSection) {
      removed = true;
      continue;
    }
    out.append(bytes_.substr(line.begin, line.next - line.begin));
  }
  if (!removed) return std::nullopt;
  return out;
}

// Checks the caller's own text before any file is touched. A line break would split the line, "]"
// would end the section name early, "=" would split the key, and ";" or "[" first would read as a
// comment or a header. Blanks left at an edge once spaces are trimmed, a tab say, would be trimmed
// by the reader. A value's edge blanks are allowed because StoredValue quotes them.
bool IniText::Writable(std::string_view section, std::string_view key, std::string_view value) {
  const auto breaks = [](std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
  };
  const std::string_view s = TrimSpaces(section), k = TrimSpaces(key);
  if (breaks(section) || breaks(key) || breaks(value)) return false;
  if (s.find(']') != std::string_view::npos || BlankAtEdge(s)) return false;
  if (k.find('=') != std::string_view::npos || BlankAtEdge(k)) return false;
  if (!k.empty() && (k.front() == ';' || k.front() == '[')) return false;
  return true;
}

}  // namespace tarvonel::profile
