// New files in folders others may share, and what a killed writer leaves.
// Runs as root and plays the other user as uid 65534.
#include "core/exclusive_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace tarvonel::system {
namespace {

using tarvonel::testing::TempFolder;
namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
  return out;
}

// Empty when the folder is accepted, else the reason.
std::string Opening(const std::string& path, bool* shared = nullptr) {
  try {
    OutputFolder f = OpenOutputFolder(path);
    if (shared) *shared = f.shared;
    return {};
  } catch (const ReplaceError& e) {
    return e.what();
  }
}

TEST(OutputFolderTest, AcceptsOnlyFoldersNobodyElseCanRedirect) {
  ASSERT_EQ(::geteuid(), 0u) << "runs as root, to play another user";
  TempFolder dir;
  ::chmod(dir.Path().c_str(), 0755);
  fs::create_directory(dir / "real");
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    bool accepted;
    bool shared;
  };
  const Case cases[] = {
      {"mine", 0700, 0, true, false},
      {"sticky", 01777, 0, true, true},
      {"open", 0777, 0, false, false},        // anyone may rename entries
      {"group", 0770, 0, false, false},       // a group that is not ours
      {"theirs", 0700, kNobody, false, false},
      {"theirs-sticky", 01777, kNobody, false, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    fs::create_directory(path);
    ::chmod(path.c_str(), c.mode);
    ::chown(path.c_str(), c.owner, std::string(c.name) == "group" ? 100 : 0);
    bool shared = false;
    EXPECT_EQ(Opening(path, &shared).empty(), c.accepted) << c.name;
    EXPECT_EQ(shared, c.accepted && c.shared) << c.name;
  }

  // Links: ours are followed, another user's never.
  fs::create_symlink(dir / "real", dir / "my-link");
  EXPECT_EQ(Opening(dir / "my-link/sub"), "");
  EXPECT_TRUE(fs::is_directory(dir / "real/sub"));
  fs::create_symlink(dir / "real", dir / "their-link");
  ::lchown((dir / "their-link").c_str(), kNobody, kNobody);
  EXPECT_NE(Opening(dir / "their-link"), "");
  EXPECT_NE(Opening(dir / "their-link/sub"), "");

  // Missing folders are made, the last one for its owner only.
  EXPECT_EQ(Opening(dir / "a/b/PDF"), "");
  EXPECT_EQ(fs::status(dir / "a/b/PDF").permissions(), fs::perms::owner_all);
}

// A forked child: `body` runs, then the child dies by SIGKILL.
pid_t DieAfter(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::kill(::getpid(), SIGKILL);
  }
  return pid;
}

void Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(TemporaryTest, NeverFollowsALinkAtTheNameAndWaitsForAFreeOne) {
  TempFolder dir;
  TempFolder elsewhere;
  const std::string victim = elsewhere / "planted";
  fs::create_symlink(victim, dir / "job-1.pdf");  // dangling: points at a new file
  fs::create_symlink(elsewhere.Path(), dir / "job-2.pdf");
  for (const Temporary::Kind kind : {Temporary::Kind::kUnnamedIfPossible, Temporary::Kind::kNamed}) {
    OutputFolder folder = OpenOutputFolder(dir.Path());
    Temporary temp(folder.fd.get(), ".t-", 0600, kind);
    temp.Write("conteúdo");
    EXPECT_FALSE(temp.LinkAs("job-1.pdf"));
    EXPECT_FALSE(temp.LinkAs("job-2.pdf"));
    EXPECT_TRUE(temp.LinkAs(kind == Temporary::Kind::kNamed ? "job-3.pdf" : "job-4.pdf"));
  }
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_EQ(Names(elsewhere.Path()), std::set<std::string>{});
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"job-1.pdf", "job-2.pdf", "job-3.pdf", "job-4.pdf"}));
  EXPECT_EQ(TempFolder::Read(dir / "job-3.pdf"), "conteúdo");
  EXPECT_EQ(TempFolder::Read(dir / "job-4.pdf"), "conteúdo");
}

TEST(TemporaryTest, KilledWritersLeaveNothingOrWhatTheNextWriteRemoves) {
  TempFolder dir;
  OutputFolder folder = OpenOutputFolder(dir.Path());
  // Unnamed: nothing to leave.
  Reap(DieAfter([&] {
    Temporary t(folder.fd.get(), ".t-", 0600);
    t.Write("x");
    ::kill(::getpid(), SIGKILL);
  }));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});

  // Named (a file system without unnamed files): left by the dead, kept
  // while a live writer holds it, never another user's.
  Reap(DieAfter([&] {
    Temporary t(folder.fd.get(), ".t-", 0600, Temporary::Kind::kNamed);
    t.Write("morto");
    ::kill(::getpid(), SIGKILL);
  }));
  ASSERT_EQ(Names(dir.Path()).size(), 1u);
  const std::string dead = *Names(dir.Path()).begin();
  Temporary live(folder.fd.get(), ".t-", 0600, Temporary::Kind::kNamed);
  TempFolder::Write(dir / ".t-Outro1", "alheio");
  ::chown((dir / ".t-Outro1").c_str(), kNobody, kNobody);
  TempFolder::Write(dir / ".t-curto", "não é nosso padrão");

  RemoveStaleTemporaries(folder.fd.get(), ".t-");
  const std::set<std::string> left = Names(dir.Path());
  EXPECT_EQ(left.count(dead), 0u);
  EXPECT_EQ(left.count(live.Name()), 1u);
  EXPECT_EQ(left.count(".t-curto"), 1u);
  EXPECT_EQ(left.count(".t-Outro1"), 1u);
}

}  // namespace
}  // namespace tarvonel::system
