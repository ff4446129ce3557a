/*
 * Checks the text helpers that count positions in characters rather than UTF-8 bytes, compare
 * strings in UTF-16 order and convert to and from Windows-1252, together with the quoting of
 * connection string values.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/connection_string.h"

namespace tarvonel::text {
namespace {

TEST(TextTest, PositionsCountCharactersNotBytes) {
  const std::string s = "Ligação";
  EXPECT_EQ(Len(s), 7u);
  EXPECT_EQ(Left(s, 5), "Ligaç");
  EXPECT_EQ(Right(s, 3), "ção");
  // Positions are 1-based, so Mid(s, 5, 2) starts at the fifth character; InStr returns 0 when
  // nothing is found, and its last argument ignores case, accented letters included.
  EXPECT_EQ(Mid(s, 5, 2), "çã");
  EXPECT_EQ(Mid(s, 6), "ão");
  // A start past the end gives empty text, not an error.
  EXPECT_EQ(Mid(s, 20), "");
  EXPECT_EQ(InStr(1, s, "ão"), 6u);
  EXPECT_EQ(InStr(1, s, "ÇÃO", true), 5u);
  EXPECT_EQ(InStr(1, s, "x"), 0u);
  EXPECT_EQ(UCase("ação é ÿ"), "AÇÃO É Ÿ");
  EXPECT_EQ(LCase("AÇÃO"), "ação");
  EXPECT_TRUE(EqualsIgnoreCase("impressora ção", "IMPRESSORA ÇÃO"));
  EXPECT_EQ(Trim("  a b  "), "a b");
}

TEST(TextTest, Utf16OrderDiffersFromCodePointOrderAboveTheBasicPlane) {
  // U+FF5E sorts after U+1F600 by code point but before it by UTF-16 units
  // would be wrong: the surrogate 0xD83D is smaller than 0xFF5E.
  EXPECT_GT(CompareUtf16("\uFF5E", "\U0001F600"), 0);
  // Upper case sorts before lower case, and a prefix sorts before the longer text.
  EXPECT_LT(CompareUtf16("a", "b"), 0);
  EXPECT_LT(CompareUtf16("Z", "a"), 0);
  EXPECT_EQ(CompareUtf16("ab", "ab"), 0);
  EXPECT_LT(CompareUtf16("ab", "abc"), 0);
  EXPECT_EQ(FromUtf16(ToUtf16("Olá \U0001F600")), "Olá \U0001F600");
}

TEST(TextTest, Windows1252RoundTripAndUnmappable) {
  EXPECT_EQ(ToCp1252("Ligação"), "Liga\xE7\xE3o");
  EXPECT_EQ(FromCp1252("Liga\xE7\xE3o"), "Ligação");
  EXPECT_EQ(ToCp1252("€ – ™"), "\x80 \x96 \x99");
  EXPECT_EQ(FromCp1252("\x80\x81"), "€\u0081");
  // Each character with no Windows-1252 byte becomes one question mark.
  EXPECT_EQ(ToCp1252("日本"), "??");
  EXPECT_EQ(FromCp1252(ToCp1252("Ç")), "Ç");
  EXPECT_FALSE(IsValidUtf8("\xE7"));
  EXPECT_TRUE(IsValidUtf8("ç"));
}

// A value is quoted only when it holds ';', '=' or a quote, or starts or ends with white space;
// inner spaces and line breaks pass. Double quotes are preferred, a value holding only double
// quotes gets single quotes, and one holding both kinds gets double quotes with the inner ones
// doubled.
TEST(ConnectionStringTest, QuotesOnlyValuesThatCouldChangeTheString) {
  const std::pair<std::string, std::string> cases[] = {
      {"sa", "sa"},
      {"", ""},
      {"p@ss w0rd", "p@ss w0rd"},
      {"a;Data Source=x", "\"a;Data Source=x\""},
      {"k=v", "\"k=v\""},
      {" lead", "\" lead\""},
      {"\nlead", "\"\nlead\""},
      {"trail\r", "\"trail\r\""},
      {"in\r\nside", "in\r\nside"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's", "\"it's\""},
      {"both ' and \"", "\"both ' and \"\"\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(QuoteConnectionValue(in), out) << in;
}

}  // namespace
}  // namespace tarvonel::text
