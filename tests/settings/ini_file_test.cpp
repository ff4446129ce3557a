/*
 * Checks cInifile first against FakeProfileStrings, which logs each profile call as a text line
 * and returns scripted reads, and then against FileProfileStrings over a file in a fresh temporary
 * folder. The first fixture fixes path, section, key and default once, so its cases check only
 * call forms, NUL handling, Success, list splitting and number parsing. The second reads the raw
 * file bytes back to check encoding, line ends, deletion and buffer limits.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backends/profile/file_profile_strings.h"
#include "core/regional.h"
#include "core/text.h"
#include "support/fake_profile.h"

namespace tarvonel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FakeProfileStrings;

// The calls the class makes, with the recording double.
class IniFileCallsTest : public ::testing::Test {
 protected:
  IniFileCallsTest() : ini_(Platform{.regional = &regional_, .profile = &profile_}) {
    ini_.Path("/cfg/BELMOR.001");
    ini_.Section("Etiquetas");
    ini_.Key("Impressora");
    ini_.Default("nenhuma");
  }

  Regional regional_ = Regional::Portuguese();
  FakeProfileStrings profile_;
  cInifile ini_;
};

TEST_F(IniFileCallsTest, EachMemberMakesItsOwnCallForm) {
  const struct {
    const char* name;
    std::function<void(cInifile&)> act;
    std::string call;
  } cases[] = {
      {"Value read", [](cInifile& i) { i.Value(); },
       "Get(Etiquetas,Impressora,nenhuma,255,/cfg/BELMOR.001)"},
      {"Value write without NULs", [](cInifile& i) { i.Value("\0PDF\0 \0virtual\0"s); },
       "Write(Etiquetas,Impressora,PDF virtual,/cfg/BELMOR.001)"},
      {"DeleteKey", [](cInifile& i) { i.DeleteKey(); },
       "Write(Etiquetas,Impressora,<none>,/cfg/BELMOR.001)"},
      {"DeleteSection", [](cInifile& i) { i.DeleteSection(); },
       "Write(Etiquetas,<none>,<none>,/cfg/BELMOR.001)"},
      {"INISection read", [](cInifile& i) { i.INISection(); },
       "Get(Etiquetas,<none>,nenhuma,8192,/cfg/BELMOR.001)"},
      {"INISection write", [](cInifile& i) { i.INISection("texto"); },
       "Write(Etiquetas,<none>,texto,/cfg/BELMOR.001)"},
      {"Sections", [](cInifile& i) { i.Sections(); },
       "Get(<none>,<none>,nenhuma,8192,/cfg/BELMOR.001)"},
  };
  for (const auto& c : cases) {
    // Clearing first lets each case expect exactly one logged call.
    profile_.log.Clear();
    c.act(ini_);
    EXPECT_EQ(profile_.log.Calls(), std::vector<std::string>{c.call}) << c.name;
  }
}

TEST_F(IniFileCallsTest, ValueReadGivesTheCharactersTheCallCopied) {
  // The scripted result of 6 counts the six characters of Zé PDF, so the text after the NUL is
  // dropped; the buffer handed in is 255 blanks.
  profile_.reads.push_back({"Zé PDF\0junk"s, 6});
  EXPECT_EQ(ini_.Value(), "Zé PDF");
  EXPECT_EQ(profile_.lastBufferIn, std::string(255, ' '));
}

// Success follows the last write or deletion only.
TEST_F(IniFileCallsTest, SuccessFollowsTheLastWrite) {
  // Success starts false and reads leave it alone. It takes the result of the latest write, which
  // is 1 for Value(x) and 0 for DeleteKey, and LastReturnCode then reports that 0.
  EXPECT_FALSE(ini_.Success());
  ini_.Value();
  ini_.INISection();
  ini_.Sections();
  EXPECT_FALSE(ini_.Success());
  profile_.writeResult = 1;
  ini_.Value("x");
  EXPECT_TRUE(ini_.Success());
  ini_.Value();  // a read leaves it
  EXPECT_TRUE(ini_.Success());
  profile_.writeResult = 0;
  ini_.DeleteKey();
  EXPECT_FALSE(ini_.Success());
  EXPECT_EQ(ini_.LastReturnCode(), 0);
}

// Copies elements LBound through UBound as strings, so an Array can be compared with a plain
// vector.
std::vector<std::string> Items(const Array& a) {
  std::vector<std::string> out;
  for (int32_t i = a.LBound(); i <= a.UBound(); ++i) out.push_back(a[i].AsString());
  return out;
}

TEST_F(IniFileCallsTest, EnumerationsSplitTheNulSeparatedLists) {
  const struct {
    const char* name;
    bool allSections;
    std::string list;
    int32_t result;
    std::vector<std::string> items;
  } cases[] = {
      {"keys keep empty pieces", false, "A\0\0B\0\0"s, 5, {"A", "", "B"}},
      {"sections drop empty pieces", true, "A\0\0B\0\0"s, 5, {"A", "B"}},
      {"a cut last name is left out", false, "A\0BC\0\0"s, 4, {"A"}},
      {"empty list", true, "\0\0"s, 0, {}},
  };
  for (const auto& c : cases) {
    // In keys keep empty pieces, the result 5 covers A, NUL, NUL, B, NUL: keys give A, an empty
    // name and B, while sections skip the empty name. In the cut case the count 4 ends inside BC,
    // which has no closing NUL and is dropped.
    profile_.reads.push_back({c.list, c.result});
    // The stale contents and count prove both are replaced, and the array stays based at 1 even
    // when it is empty.
    Array items(1, 2);
    items[1] = Variant("old");
    int32_t count = 99;
    if (c.allSections) ini_.EnumerateAllSections(items, count);
    else ini_.EnumerateCurrentSection(items, count);
    EXPECT_EQ(count, static_cast<int32_t>(c.items.size())) << c.name;
    EXPECT_EQ(items.LBound(), 1) << c.name;
    EXPECT_EQ(Items(items), c.items) << c.name;
  }
}

// The Portuguese regional settings make the comma the decimal mark. Blanks around a number are
// accepted, and 2147483648, one past the 32-bit maximum, falls back like text does.
TEST_F(IniFileCallsTest, CLngDefaultFallsBackOnAnythingNotA32BitNumber) {
  const struct {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"42", 42},          {" -7 ", -7},     {"2,5", 2},  {"3,5", 4},  // halves to even
      {"-2147483648", INT32_MIN},            {"abc", -1}, {"", -1},
      {"2147483648", -1},  {"99999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_.CLngDefault(c.text, -1), c.expected) << c.text;
}

TEST(IniFileMissingFacility, RaisesCannotCreateObject) {
  // A Platform with no profile facility makes the first profile access raise; FAIL runs only if
  // nothing was raised.
  cInifile ini(Platform{});
  try {
    ini.Value();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kCannotCreateObject);
  }
}

// The class over the real profile functions and a real file.
class IniFileOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX and creates the folder; the non-ASCII section name exercises
    // encoding on every write.
    std::string templ = (fs::temp_directory_path() / "tarvonel-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ini_.Path((dir_ / "BELMOR.001").string());
    ini_.Section("Ligação");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Bytes() const {
    std::ifstream in(dir_ / "BELMOR.001", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
  Regional regional_ = Regional::Portuguese();
  profile::FileProfileStrings profile_;
  // Declared after regional_ and profile_, so the pointers it takes refer to members that are
  // already constructed.
  cInifile ini_{Platform{.regional = &regional_, .profile = &profile_}};
};

TEST_F(IniFileOnDiskTest, ValuesRoundTripInWindows1252) {
  ini_.Key("Servidor");
  EXPECT_EQ(ini_.Value(), "");  // missing, no default set
  ini_.Default("local");
  EXPECT_EQ(ini_.Value(), "local");
  // The NUL is stripped before writing. The expected bytes are the section header and the key
  // line, each ended by CRLF, in Windows-1252, and reading back returns the original text.
  ini_.Value("srv\0-ç"s);
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(Bytes(), "[Liga\xE7\xE3o]\r\nServidor=srv-\xE7\r\n");
  EXPECT_EQ(ini_.Value(), "srv-ç");

  std::string long300;
  // The string is 300 characters alternating ã and a; a read through the 255-character buffer
  // gives back only the first 254.
  for (int i = 0; i < 300; ++i) long300 += i % 2 ? "a" : "ã";
  ini_.Value(long300);
  EXPECT_EQ(ini_.Value(), text::Left(long300, 254));
}

TEST_F(IniFileOnDiskTest, SectionsAndKeysEnumerateAndDelete) {
  Array names;
  int32_t count = -1;
  ini_.EnumerateAllSections(names, count);  // no file yet
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names.Size(), 0u);

  for (const char* key : {"Servidor", "BaseDados"}) {
    ini_.Key(key);
    ini_.Value("x");
  }
  ini_.Section("Etiquetas");
  ini_.Key("Impressora");
  ini_.Value("PDF");
  ini_.EnumerateAllSections(names, count);
  EXPECT_EQ(Items(names), (std::vector<std::string>{"Ligação", "Etiquetas"}));

  ini_.Section("Ligação");
  ini_.EnumerateCurrentSection(names, count);
  EXPECT_EQ(Items(names), (std::vector<std::string>{"Servidor", "BaseDados"}));
  ini_.Key("Servidor");
  ini_.DeleteKey();
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(ini_.INISection(), "BaseDados\0"s);

  ini_.INISection("any text");  // removes the section, writes nothing
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(ini_.Sections(), "Etiquetas\0"s);
  EXPECT_EQ(Bytes().find("any text"), std::string::npos);
  ini_.Section("Etiquetas");
  ini_.DeleteSection();
  EXPECT_EQ(Bytes(), "");
}

// A refused write shows in Success; values with blanks at their edges come
// back whole; a list that exactly fills the 8192-character buffer is cut, as
// Windows cuts it, so its last name is not enumerated.
TEST_F(IniFileOnDiskTest, RefusedWritesBlanksAndFullListsThroughTheClass) {
  ini_.Key("Password");
  ini_.Value("segredo");
  const std::string before = Bytes();
  // The refused write leaves the file byte for byte as it was, and the old value is still
  // readable.
  ini_.Value("pässwörd€Ł");
  EXPECT_FALSE(ini_.Success());
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(ini_.Value(), "segredo");
  ini_.Value(" com espaços ");
  EXPECT_TRUE(ini_.Success());
  EXPECT_EQ(ini_.Value(), " com espaços ");

  // A list of 8191 characters plus its terminating NUL takes all 8192 places, which is the cut
  // case; 8190 leaves room, so both names count.
  for (const size_t longName : {8187u, 8188u}) {  // list of 8190 and of 8191 characters
    std::ofstream(dir_ / "BELMOR.001", std::ios::binary)
        << "[A]\r\n[" << std::string(longName, 'x') << "]\r\n";
    Array names;
    int32_t count = -1;
    ini_.EnumerateAllSections(names, count);
    EXPECT_EQ(count, longName == 8187u ? 2 : 1) << longName;
  }
}

}  // namespace
}  // namespace tarvonel
