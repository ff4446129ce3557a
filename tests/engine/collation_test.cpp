// Plain ASCII texts are collated without ICU: their keys must be ICU's own,
// byte for byte, since they are sorted together with keys ICU makes for the
// other texts of the same column.
#include "engine/data/collation_ascii.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/data/collation.h"

namespace tarvonel::engine {
namespace {

std::string IcuKey(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  static UCollator* collator = ucol_open("pt", &status);
  std::u16string s(utf8.size() + 1, u'\0');
  int32_t length = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(s.data()), static_cast<int32_t>(s.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  std::string key(1024, '\0');
  const int32_t need = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(s.data()), length,
                                       reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  key.resize(static_cast<size_t>(need));
  return key;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (const unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

void ExpectIcuKey(const std::string& text) {
  std::string key;
  ASSERT_TRUE(AsciiCollationKey(text, key)) << text;
  EXPECT_EQ(Hex(key), Hex(IcuKey(text))) << "\"" << text << "\"";
}

TEST(AsciiCollation, KeysAreIcusOwn) {
  ASSERT_TRUE(AsciiCollationAvailable()) << "the weights were taken from ICU 72";
  const std::string runs(200, 'a'), upper(200, 'A');
  const std::vector<std::string> cases = {
      "", "a", "A", "ab", "aB", "Ab", "AB", "W", "w", "Wa", "aW",
      "C0042", "c0042", "C0007", "FA 2024/3", "FA 2024/30", "a b", "a-b", "a_b", "ab-", "-ab",
      "\t", "x\ty", "x\ny", "x\ry", "\x01", "a\x01" "b", "\x7F", "a\x1F",  // controls weigh nothing
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
      // Runs of the common weight around each length where ICU spills a byte.
      runs.substr(0, 32), runs.substr(0, 33), runs.substr(0, 34), runs.substr(0, 66), runs.substr(0, 67),
      runs.substr(0, 96) + "A", runs.substr(0, 97) + "A", runs.substr(0, 98) + "A", runs.substr(0, 195) + "A",
      runs.substr(0, 96) + "A" + runs.substr(0, 98), "A" + runs.substr(0, 97), "A" + runs.substr(0, 98),
      upper, upper.substr(0, 50) + runs.substr(0, 150)};
  for (const std::string& text : cases) ExpectIcuKey(text);

  // And texts of every ASCII byte in random mixtures, some mostly letters.
  std::mt19937 random(26);
  const std::string letters = "aAbBzZwW0123456789 -_./";
  for (int i = 0; i < 5000; ++i) {
    std::string text(random() % 150, ' ');
    for (char& c : text)
      c = i % 2 ? letters[random() % letters.size()] : static_cast<char>(random() % 128);
    ExpectIcuKey(text);
  }
}

TEST(AsciiCollation, OrderAgreesWithIcuAndIsNotByteOrder) {
  // Upper and lower case, punctuation and digits: byte order differs from
  // the Portuguese one on each of these.
  std::vector<std::string> texts = {"b", "B", "a", "A", "_a", "a_", "Zeta", "alfa", "10", "9", "a-b", "ab",
                                    "A B", "AB", "C0042", "c0041", "Évora", "evora", "Ç", "cz", "é", "E"};
  std::vector<std::string> byCollationKey = texts, byIcu = texts, byBytes = texts;
  std::stable_sort(byCollationKey.begin(), byCollationKey.end(),
                   [](const std::string& a, const std::string& b) { return CollationKey(a) < CollationKey(b); });
  std::stable_sort(byIcu.begin(), byIcu.end(),
                   [](const std::string& a, const std::string& b) { return IcuKey(a) < IcuKey(b); });
  std::sort(byBytes.begin(), byBytes.end());
  EXPECT_EQ(byCollationKey, byIcu);
  EXPECT_NE(byIcu, byBytes);
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      const int icu = IcuKey(a).compare(IcuKey(b));
      EXPECT_EQ(CollateUtf8(a, b), icu < 0 ? -1 : icu > 0 ? 1 : 0) << a << " / " << b;
    }
}

// The comparison walks the key's levels without making the keys; it must give
// the keys' order, above all for texts that differ only late, by case or by
// characters that weigh nothing, and around the long runs the keys shorten.
TEST(AsciiCollation, ComparingIsComparingTheKeys) {
  std::mt19937 random(2026);
  const std::string letters = "aAbBwWzZ09 -_./\x01\t";
  const auto text = [&](size_t n) {
    std::string t(n, ' ');
    for (char& c : t) c = letters[random() % letters.size()];
    return t;
  };
  const auto variant = [&](std::string t) {
    const size_t at = t.empty() ? 0 : random() % t.size();
    switch (random() % 5) {
      case 0: if (!t.empty()) t[at] = static_cast<char>(std::isupper(static_cast<unsigned char>(t[at])) ? std::tolower(t[at]) : std::toupper(t[at])); break;
      case 1: t.insert(at, 1, "\x01\x7F\n"[random() % 3]); break;
      case 2: t += letters[random() % letters.size()]; break;
      case 3: if (!t.empty()) t.erase(at, 1); break;
      default: t.insert(at, std::string(random() % 200, random() % 2 ? 'a' : 'A')); break;
    }
    return t;
  };
  // Long runs of one letter with a capital or two: equal primaries, and
  // tertiary runs beyond what one byte counts.
  const auto runs = [&] {
    std::string t(random() % 300, 'a');
    for (int k = random() % 3; k > 0 && !t.empty(); --k) t[random() % t.size()] = 'A';
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = i % 3 ? text(random() % 40) : runs();
    const std::string b = i % 3 == 0 ? (i % 2 ? runs() : variant(a)) : i % 4 ? variant(a) : text(random() % 40);
    std::string ka, kb;
    ASSERT_TRUE(AsciiCollationKey(a, ka) && AsciiCollationKey(b, kb));
    const int byKeys = ka.compare(kb);
    int result = 7;
    ASSERT_TRUE(AsciiCollate(a, b, result));
    ASSERT_EQ(result, byKeys < 0 ? -1 : byKeys > 0 ? 1 : 0) << "\"" << a << "\" / \"" << b << "\"";
  }
}

TEST(AsciiCollation, TextsBeyondAsciiAreLeftToIcu) {
  std::string key = "untouched";
  int result = 7;
  for (const std::string text : {"Évora", "a\xC3", "\x80", "São"}) {
    EXPECT_FALSE(AsciiCollationKey(text, key)) << text;
    EXPECT_FALSE(AsciiCollate("a", text, result)) << text;
  }
  EXPECT_EQ(key, "untouched");
  EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace tarvonel::engine
