#include "core/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/system_reason.h"
#include "support/temp_folder.h"

namespace tarvonel::system {
namespace {

using tarvonel::testing::TempFolder;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// What ReplaceFile answers: empty on success, else the reason.
std::string Replace(const std::string& path, const std::string& bytes) {
  try {
    ReplaceFile(path, bytes);
    return {};
  } catch (const ReplaceError& e) {
    return e.what();
  }
}

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(FileReplacementTest, KeepsTheModeAndWritesThroughLinks) {
  TempFolder dir;
  const std::string file = dir / "privado.pdf";
  TempFolder::Write(file, "antes");
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(Replace(file, "depois"), "");
  EXPECT_EQ(TempFolder::Read(file), "depois");
  EXPECT_EQ(ModeOf(file), 0600u);

  // A link is kept; the file it leads to is replaced, also through a chain
  // of links with a relative one among them.
  fs::create_directory(dir / "real");
  const std::string real = dir / "real/relatorio.pdf";
  TempFolder::Write(real, "antes");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink("real/relatorio.pdf", dir / "ligacao.pdf");
  fs::create_symlink(dir / "ligacao.pdf", dir / "ligacao2.pdf");
  EXPECT_EQ(Replace(dir / "ligacao2.pdf", "novo"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "ligacao.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "ligacao2.pdf"));
  EXPECT_EQ(TempFolder::Read(real), "novo");
  EXPECT_EQ(ModeOf(real), 0640u);

  // A link to a file not yet there creates it where the link leads.
  fs::create_symlink("real/novo.pdf", dir / "pendente.pdf");
  EXPECT_EQ(Replace(dir / "pendente.pdf", "x"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "pendente.pdf"));
  EXPECT_EQ(TempFolder::Read(dir / "real/novo.pdf"), "x");

  // A new file gets the mode the umask allows.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(Replace(dir / "novo.pdf", "x"), "");
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "novo.pdf"), 0644u);
  EXPECT_EQ(Entries(dir / "real"), 2u) << "no temporary left";
}

TEST(FileReplacementTest, RefusesWhatItMayNotReplaceAndLeavesItAlone) {
  TempFolder dir;
  const std::string readOnly = dir / "so_leitura.pdf";
  TempFolder::Write(readOnly, "antes");
  ::chmod(readOnly.c_str(), 0444);
  fs::create_directory(dir / "pasta");
  fs::create_symlink("ciclo_b", dir / "ciclo_a");
  fs::create_symlink("ciclo_a", dir / "ciclo_b");
  fs::create_symlink("so_leitura.pdf", dir / "ligacao.pdf");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {readOnly, "o ficheiro é só de leitura"},  // also for root
      {dir / "ligacao.pdf", "o ficheiro é só de leitura"},
      {dir / "pasta", "não é um ficheiro normal"},
      {dir / "ciclo_a", "demasiadas ligações simbólicas (um ciclo de ligações)"},
      {dir / "nao_existe/x.pdf", SystemReason(ENOENT)},
      {"", "nome de ficheiro inválido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Replace(c.path, "depois"), c.reason);
  }
  EXPECT_EQ(TempFolder::Read(readOnly), "antes");
  EXPECT_EQ(ModeOf(readOnly), 0444u);
  EXPECT_TRUE(fs::is_symlink(dir / "ligacao.pdf"));
  EXPECT_EQ(Entries(dir.Path()), 5u) << "no temporary left";
}

// A file another user owns and only they may write, in a folder everyone
// may write in: an ordinary user must not replace it (the folder would let
// a rename through). Run as an unprivileged user id.
TEST(FileReplacementTest, AFileOfAnotherUserIsRefusedToAnOrdinaryUser) {
  TempFolder dir;
  ::chmod(dir.Path().c_str(), 01777);
  const std::string file = dir / "da_empresa.pdf";
  TempFolder::Write(file, "antes");
  ::chmod(file.c_str(), 0644);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand for the other user";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(Replace(file, "depois") == "o ficheiro é só de leitura" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TempFolder::Read(file), "antes");
}

// Writers killed at any moment, then one normal write: only the file is left.
TEST(FileReplacementTest, KillLoopThenOneNormalWriteLeavesNoTemporary) {
  TempFolder dir;
  const std::string file = dir / "x.pdf";
  TempFolder::Write(file, "velho");
  const std::string big(1 << 20, 'p');
  for (int round = 0; round < 100; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      for (int i = 0;; ++i) {
        ReplaceFile(file, big);
        if (i == 0) (void)!::write(ready[1], "r", 1);
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // What a kill between naming the temporary and renaming it leaves.
  TempFolder::Write(dir / ".x.pdf.Ab12Cd", "restos");
  ReplaceFile(file, "novo");
  EXPECT_EQ(Entries(dir.Path()), 1u) << "only the file is left";
  EXPECT_EQ(TempFolder::Read(file), "novo");
}

}  // namespace
}  // namespace tarvonel::system
