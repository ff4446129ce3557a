/*
 * Opens an output folder by walking its path one component at a time through descriptors, checking
 * the owner of each symbolic link and of the folder itself. Files are then written through
 * temporaries and published only once complete. A Temporary is an unnamed file where the file
 * system allows one, otherwise a randomly named file created exclusively, and it holds an
 * exclusive flock for its whole life so that RemoveStaleTemporaries skips it. LinkAs publishes
 * without replacing anything already at the name; ReplaceAs renames over it. ScratchFolder uses
 * the same locking for whole directories.
 */
#include "core/exclusive_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <vector>

#include "core/system_reason.h"

namespace tarvonel::system {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows
constexpr int kNameTries = 100;

[[noreturn]] void Fail(const std::string& reason) { throw ReplaceError(reason); }
[[noreturn]] void FailErrno(int e) { Fail(SystemReason(e)); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Each of six random bytes picks one of 62 letters and digits by remainder. If getrandom fails,
// the bytes come from the process id and a counter instead.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only uniqueness matters here; exclusive creation guards the rest.
    static unsigned counter = 0;
    const unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761UL + ++counter;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string out;
  for (unsigned char b : bytes) out += kLetters[b % (sizeof kLetters - 1)];
  return out;
}

// Whether `name` is `prefix` followed by six letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  // Matches names made of the prefix plus a suffix like RandomSuffix's, so "." and ".." are never
  // taken.
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::vector<std::string> Entries(int folder) {
  std::vector<std::string> names;
  // A second descriptor is needed because closedir closes the one fdopendir was given, and the
  // caller's folder must stay open. Any failure gives an empty list.
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links the open file `fd` as `name` in `folder`; errno on failure.
bool LinkOpenFile(int fd, int folder, const std::string& name) {
  // linkat with AT_EMPTY_PATH gives the open file a name, even an unnamed one. EEXIST returns
  // false and leaves errno set, so the caller can pick another name.
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  // Without the capability that takes, through the process's own view of it.
  return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

OutputFolder OpenOutputFolder(const std::string& path) {
  if (path.empty()) Fail("não foi indicada a pasta");
  std::deque<std::string> rest;
  // Puts a path's components, minus empty ones and ".", at the front of the queue, so a symbolic
  // link's destination is walked before whatever followed the link. ".." is kept and opened like
  // any other name.
  auto split = [](const std::string& p, std::deque<std::string>& into) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
      const size_t slash = p.find('/', start);
      const std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    into.insert(into.begin(), parts.begin(), parts.end());
  };
  // Resolution starts at the root for an absolute path and at the working folder otherwise. Each
  // step is an O_PATH descriptor, so no component is ever opened by a full path.
  UniqueFd current(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) FailErrno(errno);
  split(path, rest);
  int links = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    // O_NOFOLLOW with O_PATH opens a symbolic link itself. fstat below then sees the link, and it
    // is read here rather than followed by the kernel.
    UniqueFd next(::openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0 && errno == ENOENT) {
      // Missing: made here, the last one for its owner only. Someone making
      // it first is fine; it is judged below like any other.
      if (::mkdirat(current.get(), part.c_str(), rest.empty() ? 0700 : 0777) != 0 && errno != EEXIST)
        FailErrno(errno);
      next = UniqueFd(::openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (next.get() < 0) FailErrno(errno);
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) FailErrno(errno);
    if (S_ISLNK(st.st_mode)) {
      // A link made by another user could lead anywhere they like.
      if (st.st_uid != ::geteuid() && st.st_uid != 0) Fail("a ligação simbólica " + part + " pertence a outro utilizador");
      if (++links > kMaxLinks) Fail("demasiadas ligações simbólicas (um ciclo de ligações)");
      std::vector<char> buf(PATH_MAX + 1);
      const ssize_t n = ::readlinkat(next.get(), "", buf.data(), buf.size());
      if (n <= 0 || static_cast<size_t>(n) >= buf.size()) Fail("ligação simbólica ilegível: " + part);
      const std::string dest(buf.data(), static_cast<size_t>(n));
      // An absolute destination restarts from the root; a relative one resolves from the folder
      // that holds the link, which current still is.
      if (dest.front() == '/') {
        current = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current.get() < 0) FailErrno(errno);
      }
      split(dest, rest);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) FailErrno(ENOTDIR);
    current = std::move(next);
  }
  OutputFolder out;
  // The final folder is reopened as a readable directory descriptor, which is the one handed to
  // the caller.
  out.fd = UniqueFd(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (out.fd.get() < 0) FailErrno(errno);
  struct stat st {};
  if (::fstat(out.fd.get(), &st) != 0) FailErrno(errno);
  if (st.st_uid != ::geteuid() && st.st_uid != 0) Fail("a pasta pertence a outro utilizador");
  // Group write counts only for a group other than the effective one. For example, a folder with
  // mode 0775 and group staff, seen by a process whose effective group is not staff, is writable
  // by others and must then have the sticky bit.
  const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
  if (othersWrite && (st.st_mode & S_ISVTX) == 0)
    Fail("outros utilizadores podem escrever na pasta e ela não tem o bit sticky");
  out.shared = othersWrite || st.st_uid != ::geteuid();
  return out;
}

std::string TemporaryPrefix(std::string_view name) { return "." + std::string(name) + "."; }

void RemoveStaleTemporaries(int folder, std::string_view prefix, uid_t alsoOwner) {
  for (const std::string& name : Entries(folder)) {
    if (!IsTemporaryName(name, prefix)) continue;
    // O_NONBLOCK and O_NOCTTY keep the open from waiting on a FIFO or taking a terminal; only
    // regular files go further.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {}, atName {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() && st.st_uid != alsoOwner) continue;
    // A live writer holds its temporary locked.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Unlinks only if the name still leads to the file just locked, not to a file put there after
    // the open.
    if (::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, atName))
      ::unlinkat(folder, name.c_str(), 0);
  }
}

Temporary::Temporary(int folder, std::string prefix, mode_t mode, Kind kind)
    : folder_(folder), prefix_(std::move(prefix)), mode_(mode) {
  if (kind == Kind::kUnnamedIfPossible) {
    // An unnamed file has no name for another process to find or remove; it gets a name only when
    // it is published.
    fd_ = UniqueFd(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_));
    if (fd_.get() >= 0) {
      ::flock(fd_.get(), LOCK_EX);
      return;
    }
    // File systems without unnamed files answer with one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) FailErrno(errno);
  }
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = prefix_ + RandomSuffix();
    UniqueFd fd(::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      FailErrno(errno);
    }
    ::flock(fd.get(), LOCK_EX);
    // Taken for a dead writer's and removed before the lock was ours: again.
    struct stat mine {}, atName {};
    if (::fstat(fd.get(), &mine) != 0 || ::fstatat(folder_, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(mine, atName))
      continue;
    fd_ = std::move(fd);
    name_ = name;
    return;
  }
  FailErrno(EEXIST);
}

Temporary::~Temporary() {
  // Only a named temporary that was never published is removed; an unnamed one disappears when its
  // descriptor closes.
  if (!done_ && !name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

std::string Temporary::Path() const { return ProcPath(fd_.get()); }

void Temporary::Write(std::string_view data) {
  // Each Write replaces the whole content: it truncates, then writes with pwrite from offset 0,
  // retrying on EINTR. A write of zero bytes counts as EIO.
  if (::ftruncate(fd_.get(), 0) != 0) FailErrno(errno);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd_.get(), data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

void Temporary::Sync() {
  if (::fsync(fd_.get()) != 0) FailErrno(errno);
}

void Temporary::NameIt() {
  if (!name_.empty()) return;
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = prefix_ + RandomSuffix();
    if (LinkOpenFile(fd_.get(), folder_, name)) {
      name_ = name;
      return;
    }
    // Any other error gives up on linking and falls through to the copy; so does running through
    // kNameTries names that are all taken.
    if (errno == EEXIST) continue;
    break;
  }
  // No way to name an unnamed file here (no /proc): the content is copied
  // into a named one.
  Temporary copy(folder_, prefix_, mode_, Kind::kNamed);
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) FailErrno(errno);
  std::vector<char> buf(1 << 16);
  for (off_t at = 0; at < st.st_size;) {
    const ssize_t n = ::pread(fd_.get(), buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno(n < 0 ? errno : EIO);
    for (ssize_t put = 0; put < n;) {
      const ssize_t m = ::pwrite(copy.fd(), buf.data() + put, static_cast<size_t>(n - put), at + put);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) FailErrno(m < 0 ? errno : EIO);
      put += m;
    }
    at += n;
  }
  if (::fchmod(copy.fd(), st.st_mode & 07777) != 0) FailErrno(errno);
  // Taking over the copy's descriptor closes the unnamed file. Clearing the copy's name keeps its
  // destructor from removing the file that is now ours.
  fd_ = std::move(copy.fd_);
  name_ = std::move(copy.name_);
  copy.name_.clear();
}

bool Temporary::LinkAs(const std::string& name) {
  // An unnamed file is linked straight at the final name. Only if that fails with an error other
  // than EEXIST does it get a temporary name first.
  if (name_.empty()) {
    if (LinkOpenFile(fd_.get(), folder_, name)) {
      done_ = true;
      return true;
    }
    if (errno == EEXIST) return false;
    NameIt();
  }
  // A hard link never follows a link at the new name, and fails if anything
  // is there.
  if (::linkat(folder_, name_.c_str(), folder_, name.c_str(), 0) != 0) {
    if (errno == EEXIST) return false;
    FailErrno(errno);
  }
  ::unlinkat(folder_, name_.c_str(), 0);
  name_.clear();
  done_ = true;
  return true;
}

void Temporary::ReplaceAs(const std::string& name) {
  // renameat replaces whatever is at the name in one step. done_ keeps the destructor from
  // unlinking the old temporary name, which no longer exists.
  NameIt();
  if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) FailErrno(errno);
  done_ = true;
}

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& prefix) {
  {
    // Folders left by earlier runs are removed first, but only those owned by this user and only
    // when no live process holds their lock.
    UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
      for (const std::string& name : Entries(dir.get())) {
        if (!IsTemporaryName(name, prefix)) continue;
        UniqueFd old(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (old.get() < 0 || ::fstat(old.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::error_code ignored;
        std::filesystem::remove_all(parent + "/" + name, ignored);
      }
    }
  }
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string path = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) FailErrno(errno);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) continue;
    ::flock(fd.get(), LOCK_EX);
    struct stat mine {}, atPath {};
    // Another process's clean-up may remove the new folder before it is locked. So the path must
    // still lead to the locked folder, or else a new one is made.
    if (::fstat(fd.get(), &mine) != 0 || ::lstat(path.c_str(), &atPath) != 0 || !SameFile(mine, atPath)) continue;
    path_ = std::move(path);
    fd_ = std::move(fd);
    return;
  }
  FailErrno(EEXIST);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tarvonel::system
