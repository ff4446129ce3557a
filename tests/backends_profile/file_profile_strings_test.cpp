/*
 * Tests FileProfileStrings, which reads and edits INI files through GetPrivateProfileString and
 * WritePrivateProfileString. Each test works on one file in a fresh temporary folder. Get trims
 * the buffer to the returned count, and Set returns the write result, where nonzero means success.
 * The cases cover Windows-1252 and UTF-8 storage, the line-parsing rules, what counts as a plain
 * file, cutting to the buffer size, section and key lists, byte-exact edits, refused writes,
 * permissions, symbolic links and very large files.
 */
#include "backends/profile/file_profile_strings.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/text.h"

namespace tarvonel::profile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvonel-profile-XXXXXX").string();
    // mkdtemp replaces the X's in templ's own buffer, so templ then holds the folder's name.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "BELMOR.001").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteBytes(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The returned count is in characters, not bytes, so Left keeps that many characters from the
  // buffer, which holds a trailing NUL.
  std::string Get(const std::optional<std::string>& section, const std::optional<std::string>& key,
                  const std::string& def = "", int32_t size = 255) {
    std::string buffer;
    const int32_t n = profile_.GetPrivateProfileString(section, key, def, buffer, size, path_);
    return text::Left(buffer, static_cast<size_t>(n));
  }
  int32_t Set(const std::string& section, const std::string& key, const std::string& value) {
    return profile_.WritePrivateProfileString(section, key, value, path_);
  }

  fs::path dir_;
  std::string path_;
  FileProfileStrings profile_;
};

TEST_F(ProfileFileTest, LigacaoIsStoredAsWindows1252AndReadBack) {
  ASSERT_NE(Set("Ligação", "Servidor", "São João"), 0);
  // The file is written in Windows-1252, with a CRLF after each line, the header first.
  EXPECT_EQ(Bytes(), "[Liga\xE7\xE3o]\r\nServidor=S\xE3o Jo\xE3o\r\n");
  std::string buffer;
  // Section and key match regardless of case, accented letters included.
  const int32_t n = profile_.GetPrivateProfileString("LIGAÇÃO", "servidor", "", buffer, 255, path_);
  // "São João" is 8 characters but 10 bytes in UTF-8.
  EXPECT_EQ(n, 8);  // characters, not bytes
  EXPECT_EQ(buffer, std::string("São João") + '\0');
}

TEST_F(ProfileFileTest, NewFileIsReadableByItsOwnerOnly) {
  ASSERT_NE(Set("Ligação", "Password", "segredo"), 0);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct ReadCase {
  const char* name;
  std::string file;
  std::optional<std::string> section, key;
  std::string def, expected;
};

// Reading a value: how names, blanks, duplicates, comments and quotes count.
TEST_F(ProfileFileTest, ReadsValuesByTheClassicRules) {
  // A Windows-1252 file shared by several cases.
  const std::string lig = "[Liga\xE7\xE3o]\r\nServidor=srv\r\n";
  // The "default" cases show that only trailing spaces are cut from a default. The "cannot hold"
  // case shows that a name with no Windows-1252 form never matches a "?" key in the file.
  const ReadCase cases[] = {
      {"names ignore case", lig, "LIGAÇÃO", "SERVIDOR", "", "srv"},
      {"blanks around names and values", "  [ S ]  \r\n\t k  =  v w \t\r\n", "S", "k", "", "v w"},
      {"LF line ends", "[S]\nk=v\n", "s", "K", "", "v"},
      {"CR alone ends a line", "[S]\rj=1\rk=v\r", "S", "k", "", "v"},
      {"mixed line ends", "[S]\r\nj=1\rk=v\n", "S", "k", "", "v"},
      {"last line without line end", "[S]\nk=v", "S", "k", "", "v"},
      {"first duplicate section wins", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", "d", "d"},
      {"first duplicate key wins", "[S]\nk=1\nK=2\n", "S", "k", "", "1"},
      {"value keeps its own =", "[S]\nk=a=b\n", "S", "k", "", "a=b"},
      {"comment is not a key", "[S]\n;k=1\n", "S", ";k", "d", "d"},
      {"line without = is not a key", "[S]\nk\n", "S", "k", "d", "d"},
      {"key before any section", "k=1\n[S]\n", "S", "k", "d", "d"},
      {"double quotes removed", "[S]\nk=\" a \"\n", "S", "k", "", " a "},
      {"single quotes removed", "[S]\nk='x'\n", "S", "k", "", "x"},
      {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", "", "\"x'"},
      {"empty value is not the default", "[S]\nk=\n", "S", "k", "d", ""},
      {"empty section name", "[]\nk=1\n", "", "k", "", "1"},
      {"missing key gives the default", lig, "Ligação", "Password", "def", "def"},
      {"missing section gives the default", lig, "Etiquetas", "Servidor", "def", "def"},
      {"default loses trailing spaces only", lig, "X", "y", " def  ", " def"},
      {"default keeps a trailing tab", lig, "X", "y", "def\t", "def\t"},
      {"default keeps a trailing vertical tab", lig, "X", "y", "def\v ", "def\v"},
      {"caller's names lose spaces", "[S]\nk=v\n", "  S ", " k  ", "", "v"},
      {"caller's names keep tabs", "[S]\nk=v\n", "S", "\tk", "d", "d"},
      {"caller's names keep vertical tabs", "[S]\nk=v\n", "\vS", "k", "d", "d"},
      {"vertical tabs around names and values in the file", "[\vS\v]\n\vk\v=\vv\v\n", "S",
       "k", "", "v"},
      {"form feeds are not blanks", "[S]\nk=\fv\f\n", "S", "k", "", "\fv\f"},
      {"form feed in a name", "[S]\n\fk=v\n", "S", "\fk", "", "v"},
      {"header without ] ends at the line end", "[S  \nk=1\n", "S", "k", "d", "1"},
      {"header without ] does not join the section above", "[A]\nk=1\n[B\nk=2\n", "A", "k",
       "", "1"},
      {"Windows-1252 cannot hold the name asked for", "[S]\n?=v\n", "S", "Ł", "d", "d"},
      {"UTF-8 file with a byte-order mark", "\xEF\xBB\xBF[Liga\xC3\xA7\xC3\xA3o]\nk=\xC3\xA7\n",
       "Ligação", "k", "", "ç"},
      {"[ after other text on its line is no header", "[A]\nx=1 [S]\nk=no\n[S]\nk=v\n", "S", "k", "",
       "v"},
      {"a comment holding a header is none", "[A]\n;[S]\nk=no\n [S]\nk=v\n", "S", "k", "", "v"},
      {"blanks before a header after CR alone", "[A]\rk=1\r \t\v[S]\rk=v\r", "S", "k", "", "v"},
      {"invalid bytes elsewhere do no harm", "\x00\xFF\x81\n[S]\nk=v\n"s, "S",
       "k", "", "v"},
  };
  for (const auto& c : cases) {
    WriteBytes(c.file);
    std::string buffer;
    const int32_t n = profile_.GetPrivateProfileString(c.section, c.key, c.def, buffer, 255, path_);
    // The buffer always ends in one NUL after the value.
    EXPECT_EQ(buffer, c.expected + '\0') << c.name;
    // text::Len counts characters, which is what the call returns.
    EXPECT_EQ(n, static_cast<int32_t>(text::Len(c.expected))) << c.name;
  }
}

// A line break is found wherever it falls in the eight bytes the reader
// looks at together, next to bytes that differ from CR or LF in one bit.
TEST_F(ProfileFileTest, LineEndsAreFoundAtEveryPlace) {
  // Each pad from 0 to 17 moves every line break to a different offset inside the eight bytes read
  // together.
  for (const std::string eol : {"\n", "\r", "\r\n"})
    for (size_t pad = 0; pad <= 17; ++pad) {
      // 0x8A is LF with the high bit set, 0x8D is CR with the high bit set, and 0x0B is LF with
      // the low bit set. Each sits right next to a break that must not be confused with it.
      const std::string x(pad, 'x'), value = "\x8A" + std::string(pad % 3, '\x0B') + "v\x8D" + x;
      WriteBytes(std::string(pad, ';') + eol + "[S]" + eol + "k" + x + "=" + value + eol + "\x8A" + x +
                 "=2" + eol + "j=w");
      const std::string where = "eol " + std::to_string(eol.size()) + " pad " + std::to_string(pad);
      EXPECT_EQ(Get("S", "k" + x), text::FromCp1252(value)) << where;
      // The key that starts with byte 0x8A is found by asking for "Š" in UTF-8.
      EXPECT_EQ(Get("S", "Š" + x), "2") << where;
      EXPECT_EQ(Get("S", "j"), "w") << where;
    }
}

// Only a plain file is read: a device that never ends, a pipe, a folder give
// the default, as a missing file does.
TEST_F(ProfileFileTest, WhatIsNotAPlainFileGivesTheDefault) {
  const std::string fifo = (dir_ / "fila").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening read-write and non-blocking does not wait for a reader, and it keeps the pipe open
  // with bytes in it, so only the plain-file check can yield the default.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // holds a line for the reader
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "[S]\nk=v\n", 8), 8);
  // /dev/zero never ends, /dev/null is a device, the FIFO is a pipe, and the last path is a
  // folder.
  for (const std::string path : {"/dev/zero", "/dev/null", fifo.c_str(), dir_.c_str()}) {
    std::string buffer;
    const int32_t n = profile_.GetPrivateProfileString("S", "k", "def", buffer, 255, path);
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(n)), "def") << path;
  }
  ::close(writer);
}

TEST_F(ProfileFileTest, MissingFileGivesTheDefaultAndEmptyLists) {
  EXPECT_EQ(Get("S", "k", "def"), "def");
  std::string buffer = "junk";
  // A missing file gives empty section and key lists, with a result of 0.
  EXPECT_EQ(profile_.GetPrivateProfileString(std::nullopt, std::nullopt, "def", buffer, 8192, path_), 0);
  EXPECT_EQ(profile_.GetPrivateProfileString("S", std::nullopt, "def", buffer, 8192, path_), 0);
  // Reading never creates the file.
  EXPECT_FALSE(fs::exists(path_));
}

// Values are cut to size - 1 characters, lists to size - 2 with two NULs.
TEST_F(ProfileFileTest, CutsValuesAndListsToTheBuffer) {
  // 300 "ç" are 300 characters and 600 UTF-8 bytes.
  const std::string cedillas = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "ç";
    return s;
  }();
  ASSERT_NE(Set("S", "long", cedillas), 0);
  std::string buffer;
  // A size of 255 leaves room for 254 characters and the NUL.
  EXPECT_EQ(profile_.GetPrivateProfileString("S", "long", "", buffer, 255, path_), 254);
  EXPECT_EQ(buffer, text::Left(cedillas, 254) + '\0');
  // With sizes of 1 and 0 no character fits, so 0 is returned.
  EXPECT_EQ(profile_.GetPrivateProfileString("S", "long", "", buffer, 1, path_), 0);
  EXPECT_EQ(profile_.GetPrivateProfileString("S", "long", "", buffer, 0, path_), 0);

  // "[ab]" repeats "[AB]" ignoring case, so the list holds AB and CD once each.
  WriteBytes("[AB]\n[CD]\n[ab]\n");
  // Each name is followed by a NUL, and the list ends with one more NUL; the full result of 6
  // leaves out that final NUL.
  const std::string whole("AB\0CD\0\0", 7);
  struct ListCase {
    int32_t size;
    std::string buffer;
    int32_t result;
  } lists[] = {
      {8192, whole, 6},
      {8, whole, 6},
      {7, std::string("AB\0CD\0\0", 7), 5},  // exactly fills it: as if cut
      {6, std::string("AB\0C\0\0", 6), 4},     // last name cut, no NUL after it in the result
      {5, std::string("AB\0\0\0", 5), 3},
      {2, std::string("\0\0", 2), 0},
      {1, std::string("\0", 1), 0},
  };
  // When the list is cut, the result is size - 2: 7 gives 5, 6 gives 4, 5 gives 3, and 2 and 1
  // give 0.
  for (const auto& c : lists) {
    EXPECT_EQ(profile_.GetPrivateProfileString(std::nullopt, std::nullopt, "", buffer, c.size, path_),
              c.result) << c.size;
    EXPECT_EQ(buffer, c.buffer) << c.size;
  }
}

TEST_F(ProfileFileTest, SectionListSkipsWhatOnlyLooksLikeAHeader) {
  // "k=[B]" is a value, ";[C]" is a comment and "x [E]" has text before the "[". A header after
  // spaces and a tab counts, and so does one without "]".
  WriteBytes("[A]\r\nk=[B]\r\n;[C]\r\n \t[D]\r\nx [E]\r\n[F\r\n");
  EXPECT_EQ(Get(std::nullopt, std::nullopt, "", 8192), "A\0D\0F\0"s);
}

TEST_F(ProfileFileTest, ListsKeysOfTheFirstSectionOnceEach) {
  // The result lists "A", then an empty name from "=empty", then "b", giving "A\0\0b\0\0" with a
  // result of 5. The comment ";C" is skipped, "a=4" repeats "A", and the repeated section "[s]"
  // adds nothing.
  WriteBytes("[S]\r\nA=1\r\n;C=3\r\n=empty\r\nb=2\r\na=4\r\n[s]\r\nD=5\r\n");
  std::string buffer;
  EXPECT_EQ(profile_.GetPrivateProfileString("S", std::nullopt, "", buffer, 8192, path_), 5);
  EXPECT_EQ(buffer, std::string("A\0\0b\0\0", 6));
}

struct EditCase {
  const char* name;
  std::string before;
  std::optional<std::string> section, key, text;
  std::string after;
};

// Edits touch only their own lines and keep the file's line ends.
TEST_F(ProfileFileTest, EditsKeepEverythingElseByteForByte) {
  // The "s" suffix keeps the NUL inside the string.
  const std::string garbage = "\x00\xFF\x90 not text\r\n"s;
  // Among the edits: an update drops the blanks around "=" but keeps the file's spelling of the
  // key. A new key goes after the last key of its section, ahead of blank lines and a comment that
  // belong to the next section. A new file gets CRLF, while a file using CR alone gets CR on its
  // new lines. A value with blanks at its edges, or already in quotes, is written inside double
  // quotes.
  const EditCase cases[] = {
      {"update keeps spelling, comments and LF", "; c\n[S]\nKey = 1\nother line\n", "s", "KEY",
       "2", "; c\n[S]\nKey=2\nother line\n"},
      {"new key after the last key of its section",
       "[S]\r\na=1\r\n\r\n; about T\r\n[T]\r\nb=2\r\n", "S", "c", "3",
       "[S]\r\na=1\r\nc=3\r\n\r\n; about T\r\n[T]\r\nb=2\r\n"},
      {"new key in an empty section", "[S]\n[T]\n", "T", "k", "v", "[S]\n[T]\nk=v\n"},
      {"new section at the end of a file without a last line end", "[S]\na=1", "T", "b", "2",
       "[S]\na=1\n[T]\nb=2\n"},
      {"first of duplicate sections and keys updated", "[S]\nk=1\nk=2\n[S]\nk=3\n", "S", "k",
       "9", "[S]\nk=9\nk=2\n[S]\nk=3\n"},
      {"invalid bytes kept", garbage + "[S]\r\nk=1\r\n", "S", "k", "2",
       garbage + "[S]\r\nk=2\r\n"},
      {"delete key removes all its lines in the section", "[S]\na=1\nb=2\nA=3\n[T]\na=4\n", "S",
       "a", std::nullopt, "[S]\nb=2\n[T]\na=4\n"},
      {"delete section removes every copy", "x\n[S]\na=1\n;c\n[T]\nb=2\n[s]\nc=3\n", "S",
       std::nullopt, std::nullopt, "x\n[T]\nb=2\n"},
      {"no key with a text removes the section", "[S]\na=1\n[T]\n", "S", std::nullopt, "txt",
       "[T]\n"},
      {"UTF-8 file stays UTF-8", "\xEF\xBB\xBF[S]\n", "S", "k", "ç",
       "\xEF\xBB\xBF[S]\nk=\xC3\xA7\n"},
      {"text after a NUL is not seen", "", "S", std::string("k\0x", 3), std::string("v\0w", 3),
       "[S]\r\nk=v\r\n"},
      {"CR alone kept, and taken by new lines", "[S]\ra=1\r[T]\r", "S", "b", "2",
       "[S]\ra=1\rb=2\r[T]\r"},
      {"updated last line without a line end gets one", "[S]\r\nk=1", "S", "k", "2",
       "[S]\r\nk=2\r\n"},
      {"updated last line takes the file's line end", "[S]\nk=1", "S", "k", "2", "[S]\nk=2\n"},
      {"new key after a last line without a line end", "[S]\r\nk=1", "S", "j", "2",
       "[S]\r\nk=1\r\nj=2\r\n"},
      {"names written without their spaces", "", "  S ", " k ", "v", "[S]\r\nk=v\r\n"},
      {"value with blanks at its edges kept in quotes", "", "S", "k", " v\t",
       "[S]\r\nk=\" v\t\"\r\n"},
      {"value in quotes kept in quotes", "", "S", "k", "'v'", "[S]\r\nk=\"'v'\"\r\n"},
      {"form feed written as it is", "", "S", "k", "\fv", "[S]\r\nk=\fv\r\n"},
      {"keys under a header without ] are its own", "[A]\nk=1\n[B\nk=2\n", "B", "k", "3",
       "[A]\nk=1\n[B\nk=3\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(c.before);
    // A nonzero result means the write succeeded.
    EXPECT_NE(profile_.WritePrivateProfileString(c.section, c.key, c.text, path_), 0) << c.name;
    EXPECT_EQ(Bytes(), c.after) << c.name;
  }
}

TEST_F(ProfileFileTest, RemovingWhatIsNotThereSucceedsAndChangesNothing) {
  // Removing from a missing file succeeds and creates no file.
  EXPECT_NE(profile_.WritePrivateProfileString("S", "k", std::nullopt, path_), 0);
  EXPECT_NE(profile_.WritePrivateProfileString("S", std::nullopt, std::nullopt, path_), 0);
  EXPECT_FALSE(fs::exists(path_));
  WriteBytes("[S]\na=1\n");
  EXPECT_NE(profile_.WritePrivateProfileString("S", "k", std::nullopt, path_), 0);
  EXPECT_NE(profile_.WritePrivateProfileString("T", std::nullopt, std::nullopt, path_), 0);
  // Removing a key or a section that is not there leaves the bytes unchanged.
  EXPECT_EQ(Bytes(), "[S]\na=1\n");
}

// Writes that could not read back as themselves, or cannot be done, fail
// with 0 and leave the file alone.
TEST_F(ProfileFileTest, RefusesWritesThatWouldCorruptOrCannotBeDone) {
  const std::string before = "[S]\r\nk=1\r\n";
  // Each refusal would either read back as something else (a new line, header, comment or key) or
  // could not be stored in Windows-1252.
  const EditCase refused[] = {
      {"line break in a value", before, "S", "k", "1\r\nPassword=x", before},
      {"line break in a key", before, "S", "a\nb", "1", before},
      {"] in a section name", before, "S]x", "k", "1", before},
      {"= in a key name", before, "S", "a=b", "1", before},
      {"key that would be a comment", before, "S", ";k", "1", before},
      {"key that would be a header", before, "S", "[T]", "1", before},
      {"no section", before, std::nullopt, "k", "1", before},
      {"tab at the edge of a key", before, "S", "k\t", "1", before},
      {"vertical tab at the edge of a section", before, "\vS", "k", "1", before},
      {"value Windows-1252 cannot hold", before, "S", "k", "pässwörd€Ł", before},
      {"key Windows-1252 cannot hold", before, "S", "Ł", "1", before},
      {"section Windows-1252 cannot hold", before, "Ligação✓", "k", "1", before},
      {"text that is not UTF-8", before, "S", "k", "\xFF", before},
  };
  for (const auto& c : refused) {
    WriteBytes(c.before);
    EXPECT_EQ(profile_.WritePrivateProfileString(c.section, c.key, c.text, path_), 0) << c.name;
    EXPECT_EQ(Bytes(), c.after) << c.name;
  }
  // An empty path, a path inside a folder that does not exist, and a path to a folder all fail
  // with 0.
  EXPECT_EQ(profile_.WritePrivateProfileString("S", "k", "1", ""), 0);
  EXPECT_EQ(profile_.WritePrivateProfileString("S", "k", "1", (dir_ / "no/such/file").string()), 0);
  EXPECT_EQ(profile_.WritePrivateProfileString("S", "k", "1", dir_.string()), 0);

  // Nothing is created for a value that is refused.
  fs::remove(path_);
  // "€Ł" cannot be written to a new file, so no file is created.
  EXPECT_EQ(Set("S", "k", "€Ł"), 0);
  EXPECT_FALSE(fs::exists(path_));
  // A UTF-8 file holds any text.
  WriteBytes("\xEF\xBB\xBF[S]\n");
  // The byte-order mark makes the file UTF-8, so characters outside Windows-1252 are accepted and
  // read back.
  EXPECT_NE(Set("S", "k", "€Ł✓"), 0);
  EXPECT_EQ(Get("S", "k"), "€Ł✓");
}

// What is written reads back as it was given, whatever blanks or quotes are
// at its edges.
TEST_F(ProfileFileTest, ValuesReadBackAsWritten) {
  // Each value has blanks, quotes, ";" or "=" where the reader would trim or unquote them, so the
  // writer must quote it for the value to read back exactly.
  const std::string values[] = {" v ", "\vv\v", "\tv", "\fv\f", "\"v\"", "'v'", "\"", "v\"",
                                "\"v'", " ", "\t", "", "\"\"", "; v", "a=b"};
  for (const auto& v : values) {
    ASSERT_NE(Set("S", "k", v), 0) << v;
    EXPECT_EQ(Get("S", "k"), v) << v;
  }
  // Every Set replaced the same key, so the section lists only "k".
  EXPECT_EQ(Get("S", std::nullopt), std::string("k\0", 2));
}

TEST_F(ProfileFileTest, RewriteKeepsPermissionsAndSymbolicLinks) {
  WriteBytes("[S]\nk=1\n");
  // The target's mode is owner read and write plus group read.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = (dir_ / "link.ini").string();
  fs::create_symlink(path_, link);
  // Written through the link: the link stays a link, the target gets the new content, and the
  // target keeps its permissions.
  ASSERT_NE(profile_.WritePrivateProfileString("S", "k", "2", link), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Bytes(), "[S]\nk=2\n");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A big file with a very long line: read, and rewritten with only the one
// line changed; with CR LF line ends and with CR alone (read in one pass).
TEST_F(ProfileFileTest, HugeFileWithLongLinesSurvivesARewrite) {
  for (const std::string eol : {"\r\n", "\r"}) {
    // One line of 4 << 20 = 4194304 "x" characters, followed by 200000 short keys.
    std::string big = "[Big]" + eol + "line=" + std::string(4 << 20, 'x') + eol;
    for (int i = 0; i < 200000; ++i)
      big += "k" + std::to_string(i) + "=" + std::to_string(i) + eol;
    big += "[S]" + eol + "k=1" + eol;
    WriteBytes(big);
    EXPECT_EQ(Get("Big", "k199999"), "199999");
    // The long value is cut to 254 characters because of the default size of 255.
    EXPECT_EQ(Get("Big", "line"), std::string(254, 'x'));
    ASSERT_NE(Set("S", "k", "2"), 0);
    // size - eol.size() - 1 is the "1" of the final "k=1": with "\r\n" the file ends in "1\r\n",
    // so the index is three bytes from the end.
    big[big.size() - eol.size() - 1] = '2';
    EXPECT_TRUE(Bytes() == big);  // not EXPECT_EQ: a failure would print megabytes
  }
}

}  // namespace
}  // namespace tarvonel::profile
