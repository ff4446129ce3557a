#include "backends/system/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/error.h"
#include "support/child_process.h"

namespace tarvonel {
namespace {

namespace fs = std::filesystem;

// A throw-away folder holding a template, its parameter file, a read-only
// file, a hidden file, a folder and a symbolic link.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tarvonel-fs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Mapas.rpt");  // a folder with a template's name
    Touch("Crpt_Etiq.rpt");
    Touch("Crpt_Etiq.txt");
    Touch("LEIAME");
    Touch(".escondido.rpt");
    Touch("Só leitura.rpt");
    fs::permissions(root_ / "Só leitura.rpt", fs::perms::owner_read);
    fs::create_symlink(root_ / "Crpt_Etiq.rpt", root_ / "ligacao.lnk");
    fs::create_symlink(root_ / "nada", root_ / "partida.lnk");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  void Touch(const std::string& name) { std::ofstream(root_ / name) << "x"; }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, DirFindsNormalFilesByNameOrPattern) {
  struct Case {
    std::string pattern;
    std::string found;
  } cases[] = {
      {"Crpt_Etiq.rpt", "Crpt_Etiq.rpt"},
      {"crpt_etiq.rpt", ""},  // letter case counts on Linux
      {"Só leitura.rpt", "Só leitura.rpt"},
      {"ligacao.lnk", "ligacao.lnk"},  // a link to a file is that file
      {"partida.lnk", ""},             // a broken link is no file
      {".escondido.rpt", ""},          // hidden
      {"Mapas.rpt", ""},               // a folder
      {"nada.rpt", ""},
      {"*.txt", "Crpt_Etiq.txt"},
      {"*.rpt", "Crpt_Etiq.rpt"},  // neither the hidden file nor the folder
      {"Crpt_Eti?.*", "Crpt_Etiq.rpt"},
      {"S? leitura.rpt", "Só leitura.rpt"},  // "?" is one character, not one byte
      {"*.*", "Crpt_Etiq.rpt"},
      {"LEIA*.*", "LEIAME"},  // "*.*" also finds names without a dot
      {"*.pdf", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_.Dir(Path(c.pattern)), c.found) << c.pattern;
  }
  // A bare folder path finds its first file.
  EXPECT_EQ(files_.Dir(root_.string() + "/"), "Crpt_Etiq.rpt");
  EXPECT_EQ(files_.Dir(Path("falta/Crpt_Etiq.rpt")), "");
  EXPECT_EQ(files_.Dir(Path("falta/*.rpt")), "");
}

TEST_F(PosixFileSystemTest, DirWithoutFolderSearchesTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(files_.Dir("Crpt_Etiq.txt"), "Crpt_Etiq.txt");
  EXPECT_EQ(files_.Dir("*.txt"), "Crpt_Etiq.txt");
  EXPECT_EQ(files_.Dir(""), "Crpt_Etiq.rpt");
  fs::current_path(before);
}

TEST_F(PosixFileSystemTest, DirRefusesANameWithANulCharacter) {
  try {
    files_.Dir(std::string("a\0b", 3));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kBadFileName);
  }
}

TEST_F(PosixFileSystemTest, FileExistsTakesTheNameLiterally) {
  Touch("*.pdf");
  EXPECT_TRUE(files_.FileExists(Path("Crpt_Etiq.rpt")));
  EXPECT_TRUE(files_.FileExists(Path(".escondido.rpt")));
  EXPECT_TRUE(files_.FileExists(Path("*.pdf")));
  EXPECT_FALSE(files_.FileExists(Path("*.rpt")));  // no pattern matching
  EXPECT_FALSE(files_.FileExists(Path("Mapas.rpt")));
  EXPECT_FALSE(files_.FileExists(""));
}

TEST_F(PosixFileSystemTest, DeleteFileRemovesOnlyThatFile) {
  Touch("*.rpt");  // a file whose name looks like a pattern
  files_.DeleteFile(Path("*.rpt"));
  EXPECT_FALSE(fs::exists(root_ / "*.rpt"));
  EXPECT_TRUE(fs::exists(root_ / "Crpt_Etiq.rpt"));
  // A link is deleted, not its target.
  files_.DeleteFile(Path("ligacao.lnk"));
  EXPECT_FALSE(fs::is_symlink(root_ / "ligacao.lnk"));
  EXPECT_TRUE(fs::exists(root_ / "Crpt_Etiq.rpt"));
}

TEST_F(PosixFileSystemTest, DeleteFileErrors) {
  struct Case {
    std::string path;
    int32_t number;
  } cases[] = {
      {Path("nada.pdf"), err::kFileNotFound},
      {Path("Mapas.rpt"), err::kFileNotFound},  // a folder is left alone
      {"", err::kFileNotFound},
  };
  for (const auto& c : cases) {
    try {
      files_.DeleteFile(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.number) << c.path;
    }
  }
  EXPECT_TRUE(fs::is_directory(root_ / "Mapas.rpt"));
}

TEST_F(PosixFileSystemTest, DeleteFileInAProtectedFolderRaisesAccessError) {
  // Root may delete anywhere, so under root the attempt runs as an
  // unprivileged user in a folder that user can read but not write.
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto attempt = [&]() -> int {
    try {
      files_.DeleteFile(Path("Crpt_Etiq.rpt"));
      return 1;
    } catch (const Error& e) {
      return e.Number() == err::kPathFileAccess ? 0 : 2;
    }
  };
  const testing::Identity nobody{testing::kNobody, testing::kNogroup, {}};
  const testing::ChildResult r = testing::RunInChild(attempt, ::geteuid() == 0 ? &nobody : nullptr);
  EXPECT_TRUE(r.ok()) << r.Describe() << " (1: no error, 2: another error, 100: no user switch)";
  fs::permissions(root_, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(root_ / "Crpt_Etiq.rpt"));
}

}  // namespace
}  // namespace tarvonel
