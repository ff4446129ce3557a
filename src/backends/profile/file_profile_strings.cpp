#include "backends/profile/file_profile_strings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "backends/profile/ini_text.h"
#include "core/text.h"

namespace tarvonel::profile {

ssize_t FileCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileCalls::Fsync(int fd) { return ::fsync(fd); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

namespace {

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

// The whole file, or nothing when it is missing or cannot be read (a read then
// gives the default, as a missing file does).
std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (path.empty()) return bytes;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0 || !ReadAll(fd.get(), bytes)) bytes.clear();
  return bytes;
}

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
  if (length + 1 <= static_cast<size_t>(size)) {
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

std::string TrimTrailingBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// A settings file reached through a symbolic link is written where the link
// points, so the link stays.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string target(real);
      std::free(real);
      return target;
    }
  }
  return path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
  const std::string bytes = ReadFile(CutAtNul(path));
  const IniText ini(bytes);
  if (!section) return CopyList(ini.SectionNames(), buffer, size);
  if (!key) return CopyList(ini.KeyNames(CutAtNul(*section)), buffer, size);
  const auto value = ini.Value(CutAtNul(*section), CutAtNul(*key));
  return CopyValue(value ? *value : TrimTrailingBlanks(CutAtNul(defaultText)), buffer, size);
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

  const std::string target = WriteTarget(plainPath);

  // Lock the file that is at the path once we hold the lock: a writer before
  // us may have renamed a new file over the one we opened.
  Fd locked;
  bool created = false;
  struct stat current;
  for (;;) {
    created = false;
    locked.Reset(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (locked.get() < 0) {
      if (errno != ENOENT) return 0;
      if (!setting) return 1;  // nothing to remove
      locked.Reset(::open(target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          0600));
      if (locked.get() < 0) {
        if (errno == EEXIST) continue;
        return 0;
      }
      created = true;
    }
    int rc;
    while ((rc = ::flock(locked.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return 0;
    struct stat atPath;
    if (::fstat(locked.get(), &current) != 0) return 0;
    if (::stat(target.c_str(), &atPath) == 0 && SameFile(current, atPath)) break;
  }
  if (!S_ISREG(current.st_mode)) return 0;

  // Undo the empty file made to hold the lock when the write does not happen.
  const auto fail = [&] {
    struct stat atPath;
    if (created && ::stat(target.c_str(), &atPath) == 0 && SameFile(current, atPath))
      ::unlink(target.c_str());
    return 0;
  };

  // A file the user may not write stays as it is, though the folder would let
  // us replace it.
  if (!created && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return 0;

  std::string bytes;
  if (!ReadAll(locked.get(), bytes)) return fail();
  const IniText ini(bytes);
  std::optional<std::string> edited;
  if (setting) edited = ini.WithValue(sectionName, *keyName, *value);
  else if (keyName) edited = ini.WithoutKey(sectionName, *keyName);
  else edited = ini.WithoutSection(sectionName);
  if (!edited) return 1;

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "./" : folder) + "." + base + ".XXXXXX";
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return fail();
  const auto failTemp = [&] {
    ::unlink(temp.c_str());
    return fail();
  };
  if (!created) {
    if (::fchmod(out.get(), current.st_mode & 07777) != 0) return failTemp();
    if (current.st_uid != ::geteuid() || current.st_gid != ::getegid()) {
      // Only possible for a privileged user or for the group; otherwise the
      // file becomes ours, as any editor would leave it.
      [[maybe_unused]] const int ignored = ::fchown(out.get(), current.st_uid, current.st_gid);
    }
  }
  for (size_t done = 0; done < edited->size();) {
    const ssize_t n = calls_->Write(out.get(), edited->data() + done, edited->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failTemp();
    done += static_cast<size_t>(n);
  }
  if (calls_->Fsync(out.get()) != 0) return failTemp();
  if (::close(out.Release()) != 0) return failTemp();
  if (calls_->Rename(temp.c_str(), target.c_str()) != 0) return failTemp();
  // The rename itself must survive a power cut.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) calls_->Fsync(dir.get());
  return 1;
}

}  // namespace tarvonel::profile
