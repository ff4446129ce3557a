/*
 * Turns a MailMessage into one CR LF Internet message for every sender. ComposeMessage first
 * validates each address and reads every attachment, so a bad address or a missing file raises
 * before any text is built. It then writes Date, From, To, Cc, Subject and Message-ID, and a
 * multipart/mixed body. The body holds a quoted-printable UTF-8 text part and one base64 part per
 * attachment. Header values go through encoded words or folding at blanks so lines keep within 78
 * characters. Names and file names are quoted or RFC 2231 percent-encoded.
 */
#include "backends/mail/mime.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel::mail {
namespace {

constexpr char kCrLf[] = "\r\n";

// C0 controls and DEL only; bytes from 0x80 up pass, so UTF-8 text is not touched.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Tab and every byte from 0x80 up count as not plain, which sends such text to encoding.
bool IsPlainAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += IsControl(c) ? '?' : static_cast<char>(c);
  return out;
}

// The offending text has its control characters shown as '?', so the error message cannot carry a
// line break.
[[noreturn]] void BadAddress(const std::string& text, const std::string& why) {
  Raise(err::kInvalidCall, "Endereço de correio inválido (" + why + "): \"" + Printable(text) + "\"",
        "Correio");
}

// `lineLength` 0 means one unbroken line; otherwise CR LF is put before the character that would
// exceed it, so the output never ends in a line break.
std::string Base64(std::string_view bytes, size_t lineLength) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
  size_t column = 0;
  auto put = [&](char c) {
    if (lineLength && column == lineLength) {
      out += kCrLf;
      column = 0;
    }
    out += c;
    ++column;
  };
  size_t i = 0;
  // Full three-byte groups: "Man" is 0x4D616E, which gives the indexes 19, 22, 5, 46 and so
  // "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(kAlphabet[(n >> 6) & 63]);
    put(kAlphabet[n & 63]);
  }
  // One leftover byte gives two characters and "==" ("M" gives "TQ=="); two leftover bytes give
  // three characters and "=".
  if (i < bytes.size()) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

// Quoted-printable lines of at most 76 characters; line breaks of any kind
// become CR LF.
std::string QuotedPrintable(const std::string& text) {
  std::string out;
  size_t column = 0;
  auto token = [&](const std::string& t) {
    // The limit is 75, not 76, to leave room for the '=' of the soft break, so no encoded line
    // passes 76 characters.
    if (column + t.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += t;
    column += t.size();
  };
  auto hex = [](unsigned char c) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "=%02X", c);
    return std::string(buf);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break; a lone CR or LF also becomes CR LF.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kCrLf;
      column = 0;
      continue;
    }
    // A blank or tab just before a line end or the end of text is written as =20 or =09, so its
    // loss at a line end cannot change the text.
    const bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
    if (c == ' ' || c == '\t')
      token(atLineEnd ? hex(c) : std::string(1, static_cast<char>(c)));
    // A leading dot is encoded too, so no transport ever sees a lone "." line.
    else if (c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0))
      token(std::string(1, static_cast<char>(c)));
    else
      token(hex(c));
  }
  return out;
}

// The byte length of the UTF-8 character starting at `pos` (1 for a stray
// byte), so encoded words never split a character.
size_t CharLength(const std::string& s, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  // 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4. A sequence cut short by the end of text,
  // or followed by a byte that is not 10xxxxxx, counts as a single byte.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (pos + n > s.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Plain text folded at blanks so lines keep within 78 characters where a
// blank allows; unfolding gives the text back.
std::string FoldAtBlanks(const std::string& text, size_t used) {
  std::string out;
  size_t lineStart = 0;  // in text, where the current output line's text begins
  size_t width = used;
  size_t pos = 0;
  // Folds while the rest no longer fits in 78 characters. For example, with `used` 9 and 100
  // characters, `limit` is 69, so a blank at 65 ends a 74-character first line. The remaining 35
  // characters then stop the loop.
  while (text.size() - pos + width > 78) {
    // `min` keeps at least one character of room when `used` is already past 77.
    const size_t limit = pos + (78 - std::min<size_t>(width, 77));
    const size_t blank = text.rfind(' ', limit);
    // A blank at or before `lineStart` is the one that opened this line. Breaking there would give
    // an empty line, so the rest is left long instead.
    if (blank == std::string::npos || blank <= lineStart) break;
    out += text.substr(pos, blank - pos) + "\r\n";
    pos = blank;  // the blank opens the next line
    lineStart = blank;
    width = 0;
  }
  return out + text.substr(pos);
}

// A header value as RFC 2047 encoded words when it is not plain ASCII; line
// breaks and control characters become blanks, so no text can start a header
// of its own. `used`: the characters before it on its first line.
std::string EncodeHeaderText(std::string text, size_t used) {
  for (char& c : text)
    if (IsControl(static_cast<unsigned char>(c))) c = ' ';
  // Plain text containing "=?" could be read by a decoder as an encoded word, so it is encoded
  // too.
  if (IsPlainAscii(text) && text.find("=?") == std::string::npos) return FoldAtBlanks(text, used);
  std::string out;
  size_t pos = 0;
  // 45 bytes make 60 base64 characters: with "=?UTF-8?B?", "?=" and the
  // folding blank a line stays within 76 characters.
  size_t room = used + 12 + 4 < 76 ? (76 - used - 12) / 4 * 3 : 3;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && end - pos + CharLength(text, end) <= room) end += CharLength(text, end);
    // A character larger than the room, such as a 4-byte one against a room of 3, is taken anyway,
    // so the loop always moves on.
    if (end == pos) end += CharLength(text, pos);
    // Each further encoded word goes on a continuation line that starts with a blank.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(text).substr(pos, end - pos), 0) + "?=";
    pos = end;
    room = 45;
  }
  return out;
}

// The RFC 5322 specials that cannot stand in a bare display name.
bool NeedsQuoting(const std::string& name) {
  return name.find_first_of("()<>[]:;@\\,.\"") != std::string::npos;
}

// A name that is not plain ASCII, or that contains "=?", is encoded. A name with specials is
// quoted, with '"' and '\' escaped, and any other name goes as is. The width is measured from the
// name's last line, because an encoded name may span several. When that width plus " <" address
// ">" passes 78, the address moves to a continuation line.
std::string FormatAddress(const Address& a, size_t used) {
  if (a.name.empty()) return a.addr;
  std::string name;
  if (!IsPlainAscii(a.name) || a.name.find("=?") != std::string::npos) {
    name = EncodeHeaderText(a.name, used);
  } else if (NeedsQuoting(a.name)) {
    name = "\"";
    for (char c : a.name) {
      if (c == '"' || c == '\\') name += '\\';
      name += c;
    }
    name += '"';
  } else {
    name = a.name;
  }
  const auto lastLine = name.rfind('\n');
  const size_t width = lastLine == std::string::npos ? used + name.size() : name.size() - lastLine - 1;
  return name + (width + a.addr.size() + 3 > 78 ? "\r\n <" : " <") + a.addr + ">";
}

std::string AddressHeader(const char* field, const std::vector<Address>& list) {
  std::string out = std::string(field) + ": ";
  for (size_t i = 0; i < list.size(); ++i)
    out += i ? ",\r\n " + FormatAddress(list[i], 1) : FormatAddress(list[i], out.size());
  return out + kCrLf;
}

std::string RandomHex(size_t bytes) {
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    char buf[3];
    // Only the low 8 bits of each draw are used, giving two hex digits per byte.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rd() & 0xff));
    out += buf;
  }
  return out;
}

// RFC 5322 date in local time; English names whatever the locale.
std::string DateHeader(std::time_t when) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  ::localtime_r(&when, &tm);
  // tm_gmtoff is in seconds east of UTC, so three hours west gives -180 minutes and "-0300", and
  // 330 gives "+0530".
  const long offset = tm.tm_gmtoff / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return buf;
}

std::string MessageIdDomain(const std::string& from) {
  // The sender's domain is used first. Otherwise the host name is used if it has only letters,
  // digits, '-' and '.', and failing that "localhost".
  if (const auto at = from.rfind('@'); at != std::string::npos && at + 1 < from.size())
    return from.substr(at + 1);
  char host[256] = {};
  // One byte is held back from gethostname and the array starts zeroed, so `host` always ends in a
  // NUL.
  if (::gethostname(host, sizeof host - 1) == 0 && *host) {
    std::string h = host;
    bool ok = true;
    for (char c : h) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
    if (ok) return h;
  }
  return "localhost";
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ContentTypeFor(const std::string& name) {
  const auto dot = name.rfind('.');
  // The extension is compared in lower case, so "Relatorio.PDF" gives application/pdf; a missing
  // or unknown one gives application/octet-stream.
  const std::string ext = dot == std::string::npos ? std::string() : text::LCase(name.substr(dot + 1));
  if (ext == "pdf") return "application/pdf";
  if (ext == "xls") return "application/vnd.ms-excel";
  if (ext == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == "txt" || ext == "csv") return "text/plain";
  return "application/octet-stream";
}

// filename="..." for short plain names; else RFC 2231 UTF-8 percent-encoding,
// cut into numbered sections so no line grows past 78 characters.
std::string FileNameParameter(const std::string& name) {
  // Only printable ASCII names of at most 60 characters are quoted; a longer plain name is
  // percent-encoded like a non-ASCII one.
  if (IsPlainAscii(name) && name.size() <= 60) {
    std::string quoted;
    for (char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return "filename=\"" + quoted + "\"";
  }
  std::vector<std::string> sections{"UTF-8''"};
  for (unsigned char c : name) {
    std::string piece(1, static_cast<char>(c));
    // Every byte other than letters, digits and the listed marks becomes %XX: "ação.pdf" gives
    // "UTF-8''a%C3%A7%C3%A3o.pdf".
    if (!std::isalnum(c) && std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      piece = buf;
    }
    // A new section starts before a piece would push the current one past 60 characters, so a %XX
    // triple is never split.
    if (sections.back().size() + piece.size() > 60) sections.emplace_back();
    sections.back() += piece;
  }
  // One section needs no numbering; several become filename*0*=, filename*1*= and so on, each on
  // its own continuation line.
  if (sections.size() == 1) return "filename*=" + sections[0];
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i)
    out += (i ? ";\r\n " : "") + ("filename*" + std::to_string(i) + "*=") + sections[i];
  return out;
}

std::string ReadAttachment(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened raises kFileNotFound; a failure while reading raises
  // kPathFileAccess.
  if (!in) Raise(err::kFileNotFound, "Não foi encontrado o anexo " + path, "Correio");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Raise(err::kPathFileAccess, "Não foi possível ler o anexo " + path, "Correio");
  return bytes;
}

}  // namespace

Address ParseAddress(const std::string& text) {
  // The check runs on the untrimmed text, so even a trailing line break is refused rather than
  // trimmed away.
  for (unsigned char c : text)
    if (IsControl(c)) BadAddress(text, "tem caracteres de controlo");
  Address a;
  const std::string t = text::Trim(text);
  const auto open = t.rfind('<');
  // The "Name <addr>" form is taken only when the text ends in '>', with the last '<' opening the
  // address. Surrounding quotes are stripped from the name and its inner text is kept as it
  // stands.
  if (open != std::string::npos && !t.empty() && t.back() == '>') {
    a.addr = t.substr(open + 1, t.size() - open - 2);
    a.name = text::Trim(t.substr(0, open));
    if (a.name.size() >= 2 && a.name.front() == '"' && a.name.back() == '"')
      a.name = a.name.substr(1, a.name.size() - 2);
    if (a.name.find_first_of("<>") != std::string::npos) BadAddress(text, "nome mal formado");
  } else {
    a.addr = t;
  }
  if (a.addr.empty()) BadAddress(text, "vazio");
  // The domain is checked after the last '@', which needs something on each side of it.
  const auto at = a.addr.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == a.addr.size())
    BadAddress(text, "falta o domínio depois de @");
  if (a.addr.find_first_of(" \t<>()[]\\,;:\"") != std::string::npos)
    BadAddress(text, "tem caracteres não permitidos");
  if (a.addr.front() == '-') BadAddress(text, "começa por -");
  return a;
}

Recipients ParseRecipients(const MailMessage& message) {
  Recipients r;
  // The first bad address raises at once; the To addresses are checked before the Cc ones.
  for (const auto& t : message.to) r.to.push_back(ParseAddress(t));
  for (const auto& c : message.cc) r.cc.push_back(ParseAddress(c));
  return r;
}

std::string ComposeMessage(const MailMessage& message, const ComposeOptions& options) {
  // Addresses and attachments are all handled before any text is built, so a failure raises
  // without any partial message.
  const Recipients recipients = ParseRecipients(message);
  const Address sender = options.from.empty() ? Address{} : ParseAddress(options.from);
  const std::string from = options.from.empty() ? std::string() : FormatAddress(sender, 6);

  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  for (const auto& path : message.attachments) files.emplace_back(BaseName(path), ReadAttachment(path));

  // "=_" never occurs in quoted-printable or base64 output, so the body parts cannot contain the
  // delimiter; the 24 random hex digits keep each message's boundary different.
  const std::string boundary = "=_tarvonel_" + RandomHex(12);
  std::string out;
  out += "Date: " + DateHeader(options.date ? options.date : std::time(nullptr)) + kCrLf;
  if (!from.empty()) out += "From: " + from + kCrLf;
  if (!recipients.to.empty()) out += AddressHeader("To", recipients.to);
  if (!recipients.cc.empty()) out += AddressHeader("Cc", recipients.cc);
  // 9 is the width of "Subject: ", so folding and encoded words count it on the first line.
  out += "Subject: " + EncodeHeaderText(message.subject, 9) + kCrLf;
  // With no From, `sender.addr` is empty, so the host name or "localhost" gives the domain.
  out += "Message-ID: <" + RandomHex(16) + "@" + MessageIdDomain(sender.addr) + ">" + kCrLf;
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
  out += kCrLf;
  out += "--" + boundary + kCrLf;
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
  // The CR LF after the encoded body puts the next delimiter on a line of its own.
  out += QuotedPrintable(message.body) + kCrLf;
  for (const auto& [name, bytes] : files) {
    out += "--" + boundary + kCrLf;
    out += "Content-Type: " + ContentTypeFor(name) + kCrLf;
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n " + FileNameParameter(name) + kCrLf + kCrLf;
    // Base64 lines of 76 characters, each ending in CR LF.
    out += Base64(bytes, 76) + kCrLf;
  }
  // The closing delimiter, with the trailing "--", ends the multipart body.
  out += "--" + boundary + "--" + kCrLf;
  return out;
}

}  // namespace tarvonel::mail
