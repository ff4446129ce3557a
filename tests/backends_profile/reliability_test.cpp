// Several processes writing one settings file, and writes that fail or die
// half-way: no update is lost and the file is never half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "backends_profile/failing_calls.h"
#include "backends/profile/file_profile_strings.h"

namespace tarvonel::profile {
namespace {

namespace fs = std::filesystem;

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a
    // non-const string; a failed ASSERT here stops the test before any file is touched.
    std::string templ = (fs::temp_directory_path() / "tarvonel-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "BELMOR.001").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    // Reads the file as raw bytes, so CRLF line ends stay as written; a missing file gives an
    // empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs `body` in a child process; its result is the exit status.
  static pid_t Spawn(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    // _exit skips the parent's atexit handlers and stdio flushing, which the forked child would
    // otherwise run a second time.
    if (pid == 0) ::_exit(body() ? 0 : 1);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    // Retries waitpid on EINTR and returns the raw status, so a result of 0 means the child exited
    // normally with code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ReliabilityTest, TwoProcessesWritingAtOnceLoseNoKey) {
  const auto writer = [this](int who) {
    return [this, who] {
      FileProfileStrings profile;
      bool ok = true;
      for (int i = 0; i < 500; ++i) {
        const std::string key = "p" + std::to_string(who) + "k" + std::to_string(i);
        // The write comes before && ok so every one of the 500 writes still runs after a failure;
        // a nonzero return means success.
        ok = profile.WritePrivateProfileString("Chaves", key, std::to_string(i), path_) != 0 && ok;
      }
      return ok;
    };
  };
  const pid_t a = Spawn(writer(1)), b = Spawn(writer(2));
  ASSERT_EQ(Wait(a), 0);
  ASSERT_EQ(Wait(b), 0);

  FileProfileStrings profile;
  std::string keys;
  // With no key, every key name in the section comes back, each ended by a NUL, and n counts those
  // bytes.
  const int32_t n =
      profile.GetPrivateProfileString("Chaves", std::nullopt, "", keys, 1 << 20, path_);
  std::set<std::string> found;
  for (size_t pos = 0; pos < static_cast<size_t>(n);) {
    const size_t nul = keys.find('\0', pos);
    found.insert(keys.substr(pos, nul - pos));
    pos = nul + 1;
  }
  // Two writers with 500 distinct keys each give 1000 names only if no process overwrote the
  // other's update.
  EXPECT_EQ(found.size(), 1000u);
  std::string value;
  profile.GetPrivateProfileString("Chaves", "p2k499", "", value, 255, path_);
  // The value buffer keeps the terminating NUL, so the expected text includes it.
  EXPECT_EQ(value, std::string("499") + '\0');
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"BELMOR.001"});  // no temporary left
}

// Dies by SIGKILL after writing half of the new text.
class DyingWrite : public FileCalls {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override {
    // Only half the bytes reach the file before the process kills itself; the return is never
    // reached.
    FileCalls::Write(fd, data, size / 2);
    ::kill(::getpid(), SIGKILL);
    return -1;
  }
};

TEST_F(ReliabilityTest, WriterKilledMidWriteLeavesTheOldFileAndTheLockFree) {
  const std::string old = "[Ligação]\r\nServidor=" + std::string(100000, 's') + "\r\n";
  std::ofstream(path_, std::ios::binary) << old;
  const pid_t child = Spawn([this] {
    DyingWrite dying;
    FileProfileStrings profile(&dying);
    profile.WritePrivateProfileString("Ligação", "Servidor", "novo", path_);
    return true;
  });
  const int status = Wait(child);
  // The child must have died by SIGKILL, not returned, or the half-write never happened.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(Bytes() == old);

  // The dead writer's lock went with it.
  FileProfileStrings profile;
  // This succeeds only if the lock was released when the killed writer died.
  EXPECT_NE(profile.WritePrivateProfileString("Ligação", "Servidor", "novo", path_), 0);
  std::string value;
  profile.GetPrivateProfileString("Ligação", "Servidor", "", value, 255, path_);
  EXPECT_EQ(value, std::string("novo") + '\0');
}

TEST_F(ReliabilityTest, FailedWriteReportsFailureAndKeepsTheOldFile) {
  const std::string old = "[S]\nk=1\n";
  for (const auto which : {FailingCall::kWrite, FailingCall::kShortThenFail, FailingCall::kFsync,
                           FailingCall::kRename}) {
    std::ofstream(path_, std::ios::binary) << old;
    FailingCall failing(which);
    FileProfileStrings profile(&failing);
    // A return of 0 is the failure report; the file must keep its old bytes and no temporary may
    // remain.
    EXPECT_EQ(profile.WritePrivateProfileString("S", "k", "2", path_), 0) << which;
    EXPECT_EQ(Bytes(), old) << which;
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"BELMOR.001"}) << which;

    // A new file that could not be written is not left behind empty.
    fs::remove(path_);
    // With the file removed, the same failure hits the path that creates a new file.
    EXPECT_EQ(profile.WritePrivateProfileString("S", "k", "2", path_), 0) << which;
    EXPECT_TRUE(FilesInFolder().empty()) << which;
  }
}

// Writers killed at any moment, 200 times over, then one normal write: no
// temporary (a copy of the password) is left beside the file.
TEST_F(ReliabilityTest, KillLoopThenOneNormalWriteLeavesNoTemporary) {
  // A 200000-byte value makes each rewrite long, so kills are likely to land in the middle of one.
  const std::string password = "Password=" + std::string(200000, 'z') + "\r\n";
  std::ofstream(path_, std::ios::binary) << "[Ligação]\r\n" << password;
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      FileProfileStrings profile;
      for (int i = 0;; ++i) {
        profile.WritePrivateProfileString("Ligação", "Servidor", std::to_string(i), path_);
        // The child tells the parent only after its first write returns, then keeps writing until
        // it is killed.
        if (i == 0) (void)!::write(ready[1], "r", 1);
      }
    }
    ::close(ready[1]);
    char c;
    // Blocks until one write has completed, so every kill falls during a later write.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    ::close(ready[0]);
    // The child never exits by itself, so it is reaped here after the kill.
    Wait(child);
  }
  // What a kill between naming the temporary and the rename leaves.
  std::ofstream(dir_ / ".BELMOR.001.q1W2e3", std::ios::binary) << password;
  FileProfileStrings profile;
  EXPECT_NE(profile.WritePrivateProfileString("Ligação", "Servidor", "fim", path_), 0);
  // Only the settings file remains: the planted temporary and any left by the kills are gone.
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"BELMOR.001"});
}

}  // namespace
}  // namespace tarvonel::profile
