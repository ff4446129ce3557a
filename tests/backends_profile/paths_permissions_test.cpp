// Writes to every kind of thing a settings path can be (links, loops, a
// folder, a read-only mount) end with an answer; files shared by a group,
// files in folders the user cannot write and read-only files are handled as
// the user would expect. Tests that need another user switch to one (they
// run as root in CI) instead of being skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "backends/profile/file_profile_strings.h"
#include "backends_profile/failing_calls.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace tarvonel::profile {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::Identity;
using testing::kNobody;
using testing::kNogroup;
using testing::RunInChild;
using testing::TempFolder;

constexpr gid_t kStaff = 50;  // the group that shares the company's file
constexpr uid_t kOtherMember = 65533;

class PathsPermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::chmod(tmp_.Path().c_str(), 0755); }  // other users may enter

  static std::string Get(const std::string& path, const std::string& key = "k") {
    FileProfileStrings profile;
    std::string buffer;
    const int32_t n = profile.GetPrivateProfileString("S", key, "", buffer, 255, path);
    return buffer.substr(0, static_cast<size_t>(n));
  }
  static int32_t Set(const std::string& path, const std::optional<std::string>& value = "novo") {
    FileProfileStrings profile;
    return profile.WritePrivateProfileString("S", "k", value, path);
  }
  static struct stat Stat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
  }
  // A folder with its owner, group and mode set.
  std::string Folder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
    const std::string path = tmp_ / name;
    fs::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), uid, gid), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  static std::string File(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid,
                          mode_t mode) {
    TempFolder::Write(path, bytes);
    EXPECT_EQ(::chown(path.c_str(), uid, gid), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }
  static void NeedRoot() {
    if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root (CI runs as root)";
  }

  TempFolder tmp_;
  const std::string before_ = "[S]\r\nk=velho\r\n";
};

// Every state of the path ends in an answer; a test of one that used to hang
// fails by the time limit instead of hanging.
TEST_F(PathsPermissionsTest, EveryKindOfPathEndsInAnAnswer) {
  const std::string target = tmp_ / "alvo.ini";
  fs::create_symlink("alvo.ini", tmp_ / "pendente");            // dangling, relative
  fs::create_symlink(tmp_ / "pendente", tmp_ / "cadeia");        // link to that link
  fs::create_symlink(tmp_ / "falta/x.ini", tmp_ / "sem-pasta");  // target folder missing
  fs::create_symlink(tmp_ / "laco-b", tmp_ / "laco-a");
  fs::create_symlink(tmp_ / "laco-a", tmp_ / "laco-b");
  fs::create_directory(tmp_ / "pasta");

  const struct {
    const char* path;
    std::optional<std::string> value;
    int32_t answer;
    bool targetAfter;  // whether alvo.ini exists afterwards
  } cases[] = {
      {"pendente", std::nullopt, 1, false},  // nothing to remove: nothing made
      {"pendente", "novo", 1, true},         // made where the link points
      {"cadeia", "outro", 1, true},
      {"sem-pasta", "novo", 0, true},
      {"laco-a", "novo", 0, true},
      {"pasta", "novo", 0, true},
  };
  for (const auto& c : cases) {
    const std::string path = tmp_ / c.path;
    const ChildResult r = RunInChild([&] { return Set(path, c.value); });
    ASSERT_FALSE(r.hung) << c.path << " did not end";
    EXPECT_EQ(r.code, c.answer) << c.path;
    EXPECT_EQ(fs::exists(target), c.targetAfter) << c.path;
  }
  EXPECT_TRUE(fs::is_symlink(tmp_ / "pendente"));
  EXPECT_TRUE(fs::is_symlink(tmp_ / "cadeia"));
  EXPECT_EQ(Get(tmp_ / "cadeia"), "outro");
  EXPECT_EQ(Stat(target).st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::is_empty(tmp_ / "pasta"));
  EXPECT_FALSE(fs::exists(tmp_ / "falta"));
}

// A real read-only mount: a bind mount of the folder, remounted read-only in
// a private mount namespace of a child process (root only).
TEST_F(PathsPermissionsTest, FileOnAReadOnlyMountIsRefused) {
  NeedRoot();
  const std::string path = File(tmp_ / "BELMOR.01", before_, 0, 0, 0644);
  const std::string folder = tmp_.Path();
  const ChildResult r = RunInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return 2;
    if (Set(path) != 0) return 1;
    if (Set(folder + "/novo.ini") != 0) return 1;
    if (Set(path, std::nullopt) != 0) return 1;  // removing a key there is refused too
    return Get(path) == "velho" ? 0 : 1;
  });
  ASSERT_NE(r.code, 2) << "could not make a read-only mount";
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(TempFolder::Read(path), before_);
}

// A full disk: a small tmpfs, filled, in a private mount namespace of a child
// process (root only). Each kind of write fails, leaves the file and the
// folder as they were, and leaves errno at the reason, so a caller can say
// that the disk is full.
TEST_F(PathsPermissionsTest, FullDiskFailsWithItsReasonAndChangesNothing) {
  NeedRoot();
  const std::string folder = Folder("cheio", 0, 0, 0755);
  const std::string path = folder + "/BELMOR.01";
  const ChildResult r = RunInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarvonel-cheio", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      return 2;
    File(path, before_, kNobody, kNogroup, 0600);
    const int fill = ::open((folder + "/enche").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, '\0');
    for (size_t size = block.size(); size > 0;)
      if (::write(fill, block.data(), size) < 0) size /= 2;
    ::close(fill);
    const auto fails = [&](const std::string& where, const std::optional<std::string>& value) {
      errno = 0;
      return Set(where, value) == 0 && errno == ENOSPC;
    };
    if (!fails(path, std::string(10000, 'x'))) return 3;  // replaced through a temporary file
    if (!fails(folder + "/BELMOR.02", "novo")) return 4;  // a new file
    if (::chmod(folder.c_str(), 0555) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      return 2;
    if (!fails(path, std::string(10000, 'y'))) return 5;  // rewritten in place
    if (TempFolder::Read(path) != before_) return 6;
    return Names(folder) == std::set<std::string>{"BELMOR.01", "enche"} ? 0 : 7;
  });
  ASSERT_NE(r.code, 2) << "could not make a full tmpfs";
  EXPECT_TRUE(r.ok()) << r.Describe();
}

// Owner root, group staff, mode 0660: another member of staff rewrites it and
// the group and mode stay, so the other members can still read it. The owner
// becomes the writer: only root may give a file away.
TEST_F(PathsPermissionsTest, GroupSharedFileKeepsItsGroupAndMode) {
  NeedRoot();
  const std::string folder = Folder("obrane", 0, kStaff, 0770);
  const std::string path = File(folder + "/BELMOR.01", before_, 0, kStaff, 0660);

  const Identity member{kNobody, kNogroup, {kStaff}};
  const ChildResult wrote = RunInChild([&] { return Set(path) == 0 ? 1 : 0; }, &member);
  ASSERT_TRUE(wrote.ok()) << wrote.Describe();
  const struct stat st = Stat(path);
  EXPECT_EQ(st.st_gid, kStaff);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, kNobody);

  const Identity other{kOtherMember, kOtherMember, {kStaff}};
  EXPECT_TRUE(RunInChild([&] { return Get(path) == "novo" ? 0 : 1; }, &other).ok());

  // Root may set both: a user's file stays the user's.
  const std::string own = File(tmp_ / "BELMOR.02", before_, kNobody, kStaff, 0640);
  ASSERT_NE(Set(own), 0);
  EXPECT_EQ(Stat(own).st_uid, kNobody);
  EXPECT_EQ(Stat(own).st_gid, kStaff);
  EXPECT_EQ(Stat(own).st_mode & 07777, 0640u);
}

// The company file beside the plug-in: the user may write the file but not
// the folder. It is rewritten in place; a failed write leaves it as it was.
TEST_F(PathsPermissionsTest, WritableFileInAFolderTheUserCannotWrite) {
  NeedRoot();
  const std::string folder = Folder("plugin", 0, 0, 0755);
  const std::string path = File(folder + "/BELMOR.01", before_, kNobody, kNogroup, 0600);
  const ino_t inode = Stat(path).st_ino;
  const Identity user{kNobody, kNogroup, {}};

  const ChildResult failing = RunInChild([&] {
    for (const auto which :
         {FailingCall::kWrite, FailingCall::kShortThenFail, FailingCall::kFsync}) {
      FailingCall calls(which);
      FileProfileStrings profile(&calls);
      if (profile.WritePrivateProfileString("S", "k", std::string(5000, 'x'), path) != 0) return 1;
    }
    return 0;
  }, &user);
  EXPECT_TRUE(failing.ok()) << failing.Describe();
  EXPECT_EQ(TempFolder::Read(path), before_);

  const ChildResult r = RunInChild([&] {
    if (Set(path, std::string(5000, 'y')) == 0) return 1;  // grows
    return Set(path) != 0 ? 0 : 1;                          // shrinks
  }, &user);
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(TempFolder::Read(path), "[S]\r\nk=novo\r\n");
  const struct stat st = Stat(path);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Names(folder), std::set<std::string>{"BELMOR.01"});

  // A shared folder with the sticky bit: only a file's owner may replace it.
  const std::string sticky = Folder("partilhada", 0, 0, 01777);
  const std::string shared = File(sticky + "/BELMOR.02", before_, 0, 0, 0666);
  const ChildResult other = RunInChild([&] { return Set(shared) != 0 ? 0 : 1; }, &user);
  EXPECT_TRUE(other.ok()) << other.Describe();
  EXPECT_EQ(TempFolder::Read(shared), "[S]\r\nk=novo\r\n");
  EXPECT_EQ(Stat(shared).st_uid, 0u);
  EXPECT_EQ(Names(sticky), std::set<std::string>{"BELMOR.02"});
}

// A file without write permission is refused for every user, root included,
// though the folder would let the user replace it.
TEST_F(PathsPermissionsTest, ReadOnlyFileIsRefusedForEveryUser) {
  NeedRoot();
  const std::string rootFile = File(tmp_ / "BELMOR.01", before_, 0, 0, 0444);
  EXPECT_EQ(Set(rootFile), 0);
  const std::string userFile = File(tmp_ / "BELMOR.02", before_, kNobody, kNogroup, 0444);
  EXPECT_EQ(Set(userFile), 0);
  EXPECT_EQ(TempFolder::Read(rootFile), before_);
  EXPECT_EQ(TempFolder::Read(userFile), before_);

  const std::string folder = Folder("proprio", kNobody, kNogroup, 0700);
  const std::string own = File(folder + "/BELMOR.03", before_, kNobody, kNogroup, 0444);
  const Identity user{kNobody, kNogroup, {}};
  const ChildResult r = RunInChild([&] { return Set(own) == 0 ? 0 : 1; }, &user);
  EXPECT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(TempFolder::Read(own), before_);
}

}  // namespace
}  // namespace tarvonel::profile
