// Connection strings: any text parses or gives a reason; what parses writes
// back (keywords with "==", values quoted) to the same pairs; a quoted value
// reads back unchanged; and a parse reason never depends on a password's
// letters, so no part of a password can reach a message.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/connection_string.h"
#include "fuzz_input.h"

using tarvonel::ConnectionString;
using tarvonel::QuoteConnectionValue;
using namespace tarvonel::fuzz;

namespace {

// Turns pairs back into text the parser should read as the same pairs: each '=' inside a keyword
// is doubled, so a keyword "a=b" with value x becomes "a==b=" followed by x as
// QuoteConnectionValue quotes it and a closing ';'.
std::string Write(const std::vector<ConnectionString::Pair>& pairs) {
  std::string out;
  for (const auto& p : pairs) {
    std::string keyword;
    for (char c : p.keyword) keyword += c == '=' ? std::string("==") : std::string(1, c);
    out += keyword + "=" + QuoteConnectionValue(p.value) + ";";
  }
  return out;
}

// Used only in failure messages, with keyword and value passed through Shown.
std::string Describe(const std::vector<ConnectionString::Pair>& pairs) {
  std::string out;
  for (const auto& p : pairs) out += Shown(p.keyword) + "=" + Shown(p.value) + " ";
  return out;
}

// The same text with every letter and digit replaced by another of its kind:
// the structure (separators, quotes, blanks) stays.
std::string OtherLetters(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    // Letters move 7 places and digits 3, wrapping within their kind: 'z' (25) becomes (25+7)%26 =
    // 6, 'g'; '9' becomes '2'. Case and kind are kept, and all other bytes are left where they
    // were.
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 7) % 26);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 7) % 26);
    else if (c >= '0' && c <= '9') c = static_cast<char>('0' + (c - '0' + 3) % 10);
  }
  return out;
}

// Text that is refused only has to come with a reason. Text that parses must survive a write and a
// second parse unchanged.
void AnyText(const std::string& text) {
  ConnectionString cs;
  std::string reason;
  if (!ConnectionString::Parse(text, cs, reason)) {
    Check(!reason.empty(), "a refused string has a reason", Shown(text));
    return;
  }
  const std::string written = Write(cs.Pairs());
  ConnectionString again;
  // The same reason string is reused, so a failure message shows why the written text was refused.
  Check(ConnectionString::Parse(written, again, reason), "written pairs parse", Shown(written) + " " + reason);
  const auto& a = cs.Pairs();
  const auto& b = again.Pairs();
  bool same = a.size() == b.size();
  // Pairs are compared in order, so duplicate keywords and their positions must survive the round
  // trip too.
  for (size_t i = 0; same && i < a.size(); ++i) same = a[i].keyword == b[i].keyword && a[i].value == b[i].value;
  Check(same, "written pairs read back", Describe(a) + "\n" + Describe(b));
}

void QuotedValues(FuzzInput& in) {
  static const char* const kKeywords[] = {"Provider", "Data Source", "Initial Catalog", "User ID",
                                          "Password", "Persist Security Info"};
  std::vector<ConnectionString::Pair> pairs;
  // Builds 1 to 4 values, each at most 64 bytes with NULs removed.
  const size_t count = 1 + in.Below(4);
  for (size_t i = 0; i < count; ++i) {
    std::string value = in.Text(64);
    value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
    // While the "line-break" case is skipped, a value that starts or ends with CR or LF is
    // dropped. Fewer pairs may then be built, possibly none, and the size check below counts only
    // the kept ones.
    if (Skipped("line-break") && !value.empty() &&
        (value.find_first_of("\r\n") == 0 || value.find_last_of("\r\n") == value.size() - 1))
      continue;
    // Keywords may repeat. Each pair is still expected back on its own.
    pairs.push_back({kKeywords[in.Below(6)], value});
  }
  std::string text;
  for (const auto& p : pairs) text += p.keyword + "=" + QuoteConnectionValue(p.value) + ";";
  ConnectionString cs;
  std::string reason;
  Check(ConnectionString::Parse(text, cs, reason), "quoted values parse", Shown(text) + " " + reason);
  Check(cs.Pairs().size() == pairs.size(), "one pair per value", Shown(text));
  for (size_t i = 0; i < pairs.size(); ++i)
    Check(cs.Pairs()[i].value == pairs[i].value, "a quoted value reads back",
          Shown(pairs[i].value) + " came back as " + Shown(cs.Pairs()[i].value) + " from " + Shown(text));
}

// A password written as it stands, ';' and all, between ordinary pairs.
void PasswordInReason(FuzzInput& in) {
  if (Skipped("password")) return;
  const std::string before = "Provider=SQLOLEDB;User ID=sa;";
  std::string secret = in.Text(64);
  secret.erase(std::remove(secret.begin(), secret.end(), '\0'), secret.end());
  // Up to 32 further input bytes follow the password pair, so a ';' inside the password can make
  // the parser see extra pairs.
  const std::string after = in.Rest().substr(0, 32);
  const auto frame = [&](const std::string& s) { return before + "Password=" + s + ";" + after; };
  ConnectionString cs;
  std::string reason, otherReason;
  // Both parses write into the same cs. Only the success flag and the reason are compared.
  const bool ok = ConnectionString::Parse(frame(secret), cs, reason);
  const bool otherOk = ConnectionString::Parse(frame(OtherLetters(secret)), cs, otherReason);
  Check(ok == otherOk, "a password's letters do not decide the parse", Shown(frame(secret)));
  Check(reason == otherReason, "a reason says nothing of the password",
        Shown(frame(secret)) + "\n" + reason + "\n" + otherReason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The first byte picks one of three checks, and the other checks read their input from the bytes
  // that follow it.
  switch (in.Byte() % 3) {
    case 0:
      AnyText(in.Rest());
      break;
    case 1:
      QuotedValues(in);
      break;
    default:
      PasswordInReason(in);
      break;
  }
  return 0;
}
