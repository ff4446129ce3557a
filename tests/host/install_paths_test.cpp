/*
 * Checks CopyDemoCompanies, which copies the demo company from the plug-in's demo folder into the
 * obrane folder under the user's common folder, and PluginPathFromBin, which finds the plug-in
 * library starting from a bin folder. Each fixture test lays out a plug-in tree and a common
 * folder inside one temporary root and writes the demo BELMOR.01 settings in Windows-1252 with
 * CRLF lines. It then runs the copy and reads the result back through the same file-backed profile
 * reader. The copy rewrites Servidor to point at the copied database only when it names the demo
 * database, leaves a user's existing settings untouched, and sets owner-only permissions only on
 * what it creates.
 */
#include "host/install_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "backends/profile/file_profile_strings.h"
#include "support/temp_folder.h"

namespace tarvonel::host {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// An installed plug-in folder with a demo company, and a user's common folder.
class CopyDemoCompaniesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(plugin + "/demo");
    // The explicit length of 20 keeps the embedded NUL and the bytes after it, which a plain C
    // string would cut off.
    TempFolder::Write(plugin + "/demo/empresa01.db", std::string("SQLite format 3\0demo", 20));
  }

  void WriteDemoSettings(const std::string& servidor) {
    // Windows-1252, as the settings files are: "Ligação" is 4C 69 67 61 E7 E3 6F.
    TempFolder::Write(plugin + "/demo/BELMOR.01",
                      "[Liga\xE7\xE3o]\r\nServidor=" + servidor + "\r\nEmpresa=EMPRESA01\r\n");
  }
  std::string Servidor(const std::string& path) {
    std::string value;
    // The file holds the Windows-1252 bytes written by WriteDemoSettings, so this lookup also
    // checks that the reader finds a section name with accented letters.
    profile.GetPrivateProfileString(std::string("Ligação"), std::string("Servidor"), "", value, 4096,
                                    path);
    // The value is cut at the first NUL. If there is none, find returns npos and the whole string
    // is kept.
    return value.substr(0, value.find('\0'));
  }
  static unsigned Mode(const std::string& path) {
    // A failed stat leaves the zeroed mode, so a missing path reads as 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TempFolder root;
  std::string plugin = root / "lib/tarvonel";
  std::string comum = root / "home/.local/share/tarvonel";
  std::string obrane = comum + "/obrane";
  profile::FileProfileStrings profile;
};

TEST_F(CopyDemoCompaniesTest, CopiesTheCompanyAndNamesTheCopiedDatabase) {
  // Both an absolute path into the demo folder and a bare file name count as the demo database,
  // and both become the absolute path of the copy.
  for (const std::string& servidor : {plugin + "/demo/empresa01.db", std::string("empresa01.db")}) {
    SCOPED_TRACE(servidor);
    // Removing the common folder lets each case start with no user settings.
    fs::remove_all(comum);
    WriteDemoSettings(servidor);
    const std::string installed = TempFolder::Read(plugin + "/demo/BELMOR.01");

    CopyDemoCompanies(plugin, comum, profile);

    EXPECT_EQ(Servidor(obrane + "/BELMOR.01"), obrane + "/empresa01.db");
    EXPECT_EQ(TempFolder::Read(obrane + "/empresa01.db"), TempFolder::Read(plugin + "/demo/empresa01.db"));
    EXPECT_NE(TempFolder::Read(obrane + "/BELMOR.01").find("Empresa=EMPRESA01"), std::string::npos);
    EXPECT_EQ(Mode(obrane), 0700u);
    EXPECT_EQ(Mode(obrane + "/BELMOR.01"), 0600u);
    EXPECT_EQ(Mode(obrane + "/empresa01.db"), 0600u);
    EXPECT_EQ(TempFolder::Read(plugin + "/demo/BELMOR.01"), installed);
    // Exactly two entries must exist, the settings and the database; nothing else comes over from
    // demo.
    EXPECT_EQ(std::distance(fs::directory_iterator(obrane), fs::directory_iterator()), 2);
  }
}

// A settings file already in obrane keeps its server, and no database is copied beside it.
TEST_F(CopyDemoCompaniesTest, LeavesTheUsersOwnCompanyAlone) {
  WriteDemoSettings(plugin + "/demo/empresa01.db");
  fs::create_directories(obrane);
  TempFolder::Write(obrane + "/BELMOR.01", "[Liga\xE7\xE3o]\r\nServidor=SRV01\\SQL\r\n");

  CopyDemoCompanies(plugin, comum, profile);

  EXPECT_EQ(Servidor(obrane + "/BELMOR.01"), "SRV01\\SQL");
  EXPECT_FALSE(fs::exists(obrane + "/empresa01.db"));
}

TEST_F(CopyDemoCompaniesTest, TheUsersFolderKeepsItsPermissions) {
  WriteDemoSettings("empresa01.db");
  fs::create_directories(obrane);
  ::chmod(obrane.c_str(), 0750);
  CopyDemoCompanies(plugin, comum, profile);
  EXPECT_TRUE(fs::exists(obrane + "/BELMOR.01"));
  EXPECT_EQ(Mode(obrane), 0750u);
}

// A server name, an absolute path elsewhere and a relative path climbing out of demo are all
// written back verbatim, and nothing is copied.
TEST_F(CopyDemoCompaniesTest, AServerOrAFileOutsideTheDemoIsKeptAsNamed) {
  TempFolder::Write(root / "outra.db", "x");
  for (const std::string& servidor : {std::string("SRV01\\SQL"), root / "outra.db",
                                     std::string("../../../outra.db")}) {
    SCOPED_TRACE(servidor);
    fs::remove_all(comum);
    WriteDemoSettings(servidor);
    CopyDemoCompanies(plugin, comum, profile);
    EXPECT_EQ(Servidor(obrane + "/BELMOR.01"), servidor);
    EXPECT_FALSE(fs::exists(obrane + "/empresa01.db"));
    EXPECT_FALSE(fs::exists(obrane + "/outra.db"));
  }
}

TEST_F(CopyDemoCompaniesTest, ABuildTreeHasNoDemoFolderAndNothingIsCopied) {
  fs::remove_all(plugin + "/demo");
  CopyDemoCompanies(plugin, comum, profile);
  EXPECT_FALSE(fs::exists(comum));
}

// A file sits where the common folder should be, so creating obrane fails and the runtime_error
// must name that path.
TEST_F(CopyDemoCompaniesTest, AFolderThatCannotBeMadeIsAnError) {
  WriteDemoSettings("empresa01.db");
  fs::create_directories(fs::path(comum).parent_path());
  TempFolder::Write(comum, "a file where the common folder should be");
  try {
    CopyDemoCompanies(plugin, comum, profile);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(obrane), std::string::npos) << e.what();
  }
}

// Without the nested library the answer is lib/libtarvonel.so beside bin, whether that file exists
// or not. Once lib/tarvonel/libtarvonel.so exists, it is preferred.
TEST(PluginPathFromBinTest, InstalledLayoutFirstThenTheBuildTree) {
  TempFolder root;
  fs::create_directories(root / "bin");
  EXPECT_EQ(PluginPathFromBin(root / "bin"), root / "lib/libtarvonel.so");
  fs::create_directories(root / "lib/tarvonel");
  TempFolder::Write(root / "lib/tarvonel/libtarvonel.so", "");
  EXPECT_EQ(PluginPathFromBin(root / "bin"), root / "lib/tarvonel/libtarvonel.so");
}

}  // namespace
}  // namespace tarvonel::host
