#include "backends/profile/file_profile_strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "backends/profile/ini_text.h"
#include "core/text.h"

namespace tarvonel::profile {

ssize_t FileCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileCalls::Fsync(int fd) { return ::fsync(fd); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

namespace {

// How often a writer looks again at a path that keeps changing between link
// and file before it gives up.
constexpr int kAttempts = 100;

// The classic calls take C strings: anything after a NUL is not seen.
std::string CutAtNul(const std::string& s) { return s.substr(0, s.find('\0')); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.clear();
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2 + 4096);  // grew while read
    const ssize_t n = ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  return true;
}

// The whole text of a settings file for a read. Settings files are small: the
// text is read into a buffer of its own, to the end of the file, with no
// `fstat` for its size; only a file that fills the buffer is asked whether it
// is a plain file, so that a device never ends the read (a pipe, a folder or
// a terminal already refuses `pread`).
class FileText {
 public:
  // Empty when the file is missing or cannot be read: a read then gives the
  // default, as for a missing file.
  explicit FileText(const std::string& path) {
    if (path.empty()) return;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return;
    size_t used = 0;
    if (!ReadInto(fd.get(), local_, sizeof local_, used)) return;
    if (used < sizeof local_) {
      text_ = std::string_view(local_, used);
      return;
    }
    if (!ReadAll(fd.get(), heap_)) return;
    text_ = heap_;
  }
  std::string_view Text() const { return text_; }

 private:
  // Reads from offset 0 until the end of the file or a full buffer.
  static bool ReadInto(int fd, char* buffer, size_t size, size_t& used) {
    while (used < size) {
      const ssize_t n = ::pread(fd, buffer + used, size - used, static_cast<off_t>(used));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    return true;
  }

  char local_[32768];
  std::string heap_;
  std::string_view text_;
};

int32_t CopyValue(const std::string& value, std::string& buffer, int32_t size) {
  const size_t length = text::Len(value);
  const size_t n = std::min(length, static_cast<size_t>(size - 1));
  buffer = n == length ? value : text::Left(value, n);
  buffer += '\0';
  return static_cast<int32_t>(n);
}

int32_t CopyList(const std::vector<std::string>& names, std::string& buffer, int32_t size) {
  std::string list;
  size_t length = 0;
  for (const auto& name : names) {
    list.append(name).push_back('\0');
    length += text::Len(name) + 1;
  }
  // Windows wants a spare character: a list that exactly fills the buffer
  // comes back as a cut one, size - 2 and two NULs.
  if (length + 2 <= static_cast<size_t>(size)) {
    buffer = list + '\0';
    return static_cast<int32_t>(length);
  }
  if (size < 2) {
    buffer.assign(static_cast<size_t>(size), '\0');
    return 0;
  }
  buffer = text::Left(list, static_cast<size_t>(size - 2));
  buffer.append(2, '\0');
  return size - 2;
}

// Windows drops only the trailing spaces of a default.
std::string TrimTrailingSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Where a write lands: a settings file reached through symbolic links is
// written where the last link points (a missing target is created there), so
// the links stay. nullopt for a loop of links or a link that cannot be read.
std::optional<std::string> WriteTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return std::nullopt;
    link.resize(static_cast<size_t>(n));
    if (link.front() != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  return std::nullopt;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the user may change the file. Root passes every permission check,
// so for root a file without write permission for its owner is read-only, as
// a Windows file with the read-only attribute is for everybody.
bool MayChange(const std::string& path, const struct stat& st) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return ::geteuid() != 0 || (st.st_mode & S_IWUSR) != 0;
}

bool WriteAll(FileCalls& calls, int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = calls.Write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Puts the old text back after a failed rewrite in place, with the plain
// system calls.
void PutBack(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(text.size())) == 0) ::fsync(fd);
}

// A file the user may change in a folder the user may not write: no
// temporary file can go beside it, so the file is overwritten in place, still
// under the writers' lock. The space is reserved first and the old text is put
// back when a write fails, so a failure leaves the file as it was; a crash in
// the middle of the rewrite is not covered.
int32_t RewriteInPlace(FileCalls& calls, const std::string& target, const struct stat& locked,
                       std::string_view old, std::string_view edited) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !SameFile(st, locked)) return 0;
  if (edited.size() > old.size() &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(edited.size())) != 0 &&
      errno != EOPNOTSUPP)
    return 0;
  if (::lseek(fd.get(), 0, SEEK_SET) == 0 && WriteAll(calls, fd.get(), edited) &&
      ::ftruncate(fd.get(), static_cast<off_t>(edited.size())) == 0 && calls.Fsync(fd.get()) == 0)
    return 1;
  PutBack(fd.get(), old);
  return 0;
}

// The temporaries of a settings file: ".<name>.XXXXXX".
bool IsTemporaryOf(const std::string& entry, const std::string& base) {
  if (entry.size() != base.size() + 8 || entry.compare(0, base.size() + 2, "." + base + ".") != 0) return false;
  for (size_t i = base.size() + 2; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// Temporaries a killed writer left beside the file (a copy of the password
// among them). Called with the writers' lock held: no live writer of this
// file has one, so every one that is ours, or its owner's, is stale.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base, uid_t owner) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    struct stat st;
    if (IsTemporaryOf(e->d_name, base) && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == owner))
      ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// The temporary a new text is written to: unnamed where the file system
// allows and it can be named later, so a killed writer leaves nothing
// (`temp` is then cleared); otherwise made from the pattern in `temp`.
int OpenTemporary(const std::string& folder, std::string& temp) {
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temp.clear();
      return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
  }
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Gives an unnamed temporary a name from `pattern` (its X's made random) to
// be renamed over the file.
bool NameTemporary(int fd, const std::string& pattern, std::string& temp) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    std::string name = pattern;
    for (size_t i = 0; i < sizeof random; ++i) name[name.size() - 6 + i] = kLetters[random[i] % 62];
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

FileProfileStrings::FileProfileStrings(FileCalls* calls) : calls_(calls) {
  static FileCalls real;
  if (calls_ == nullptr) calls_ = &real;
}

int32_t FileProfileStrings::GetPrivateProfileString(const std::optional<std::string>& section,
                                                    const std::optional<std::string>& key,
                                                    const std::string& defaultText,
                                                    std::string& buffer, int32_t size,
                                                    const std::string& path) {
  buffer.clear();
  if (size <= 0) return 0;
  const FileText file(CutAtNul(path));
  const IniText ini(file.Text());
  if (!section) return CopyList(ini.SectionNames(), buffer, size);
  if (!key) return CopyList(ini.KeyNames(CutAtNul(*section)), buffer, size);
  const auto value = ini.Value(CutAtNul(*section), CutAtNul(*key));
  return CopyValue(value ? *value : TrimTrailingSpaces(CutAtNul(defaultText)), buffer, size);
}

int32_t FileProfileStrings::WritePrivateProfileString(const std::optional<std::string>& section,
                                                      const std::optional<std::string>& key,
                                                      const std::optional<std::string>& text,
                                                      const std::string& path) {
  if (!section) return 0;
  const std::string plainPath = CutAtNul(path);
  if (plainPath.empty()) return 0;
  const std::string sectionName = CutAtNul(*section);
  const std::optional<std::string> keyName =
      key ? std::optional<std::string>(CutAtNul(*key)) : std::nullopt;
  const std::optional<std::string> value =
      text ? std::optional<std::string>(CutAtNul(*text)) : std::nullopt;
  const bool setting = keyName && value;
  if (setting && !IniText::Writable(sectionName, *keyName, *value)) return 0;

  // Lock the file that is at the path once we hold the lock: a writer before
  // us may have renamed a new file over the one we opened (each such pass is
  // another writer's progress). A path that keeps turning out to be a link or
  // to exist after all is given up after a bounded number of passes, so a
  // write always ends.
  Fd locked;
  bool created = false;
  std::string target;
  struct stat current;
  for (int stuck = 0;;) {
    if (stuck == kAttempts) return 0;
    const std::optional<std::string> resolved = WriteTarget(plainPath);
    if (!resolved) return 0;
    target = *resolved;
    created = false;
    locked.Reset(
        ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (locked.get() < 0) {
      if (errno == ELOOP) {  // a link again, or a loop of folders
        ++stuck;
        continue;
      }
      if (errno != ENOENT) return 0;
      if (!setting) return 1;  // nothing to remove
      locked.Reset(::open(target.c_str(),
                          O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
      if (locked.get() < 0) {
        if (errno != EEXIST) return 0;
        ++stuck;
        continue;
      }
      created = true;
    }
    int rc;
    while ((rc = ::flock(locked.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat atPath;
    if (rc != 0 || ::fstat(locked.get(), &current) != 0) {
      if (created) ::unlink(target.c_str());
      return 0;
    }
    if (::lstat(target.c_str(), &atPath) == 0 && SameFile(current, atPath)) break;
  }
  if (!S_ISREG(current.st_mode)) return 0;

  // Undo the empty file made to hold the lock when the write does not happen.
  // The clean-up keeps errno: it tells the caller why (a full disk, say).
  const auto fail = [&] {
    const int reason = errno;
    struct stat atPath;
    if (created && ::lstat(target.c_str(), &atPath) == 0 && SameFile(current, atPath))
      ::unlink(target.c_str());
    errno = reason;
    return 0;
  };

  // A read-only file stays as it is, though the folder would let us replace it.
  if (!created && !MayChange(target, current)) return 0;

  std::string bytes;
  if (!ReadAll(locked.get(), bytes)) return fail();
  const IniText ini(bytes);
  // Text the file's code page cannot hold would be stored wrongly.
  if (setting && (!ini.CanHold(sectionName) || !ini.CanHold(*keyName) || !ini.CanHold(*value)))
    return fail();
  std::optional<std::string> edited;
  if (setting) edited = ini.WithValue(sectionName, *keyName, *value);
  else if (keyName) edited = ini.WithoutKey(sectionName, *keyName);
  else edited = ini.WithoutSection(sectionName);
  if (!edited) return 1;

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string pattern = (slash == std::string::npos ? "./" : folder) + "." + base + ".XXXXXX";
  RemoveStaleTemporaries(slash == std::string::npos ? "." : folder, base, current.st_uid);
  std::string temp = pattern;
  Fd out(OpenTemporary(slash == std::string::npos ? "." : folder, temp));
  if (out.get() < 0) {
    if ((errno == EACCES || errno == EPERM) && !created)
      return RewriteInPlace(*calls_, target, current, bytes, *edited);
    return fail();
  }
  const auto failTemp = [&] {
    const int reason = errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    errno = reason;
    return fail();
  };
  if (!created) {
    // Owner and group as they were, as far as the user may set them: root
    // may set both, a member of the file's group the group. The mode after
    // that, since a change of owner clears set-id bits.
    if (current.st_uid != ::geteuid() || current.st_gid != ::getegid()) {
      if (::fchown(out.get(), current.st_uid, current.st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(out.get(), static_cast<uid_t>(-1), current.st_gid);
      }
    }
    if (::fchmod(out.get(), current.st_mode & 07777) != 0) return failTemp();
  }
  if (!WriteAll(*calls_, out.get(), *edited)) return failTemp();
  if (calls_->Fsync(out.get()) != 0) return failTemp();
  if (temp.empty() && !NameTemporary(out.get(), pattern, temp)) return failTemp();
  if (::close(out.Release()) != 0) return failTemp();
  if (calls_->Rename(temp.c_str(), target.c_str()) != 0) {
    // In a folder with the sticky bit only the file's owner may replace it.
    const int error = errno;
    if ((error != EPERM && error != EACCES) || created) return failTemp();
    ::unlink(temp.c_str());
    return RewriteInPlace(*calls_, target, current, bytes, *edited);
  }
  // The rename itself must survive a power cut.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) calls_->Fsync(dir.get());
  return 1;
}

}  // namespace tarvonel::profile
