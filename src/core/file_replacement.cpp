#include "core/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/exclusive_files.h"
#include "core/system_reason.h"

namespace tarvonel::system {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& reason) { throw ReplaceError(reason); }
[[noreturn]] void FailErrno(int e) { Fail(SystemReason(e)); }

mode_t NewFileMode() {
  // The mode a plainly created file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The state of the file at a resolved target, when there is one.
struct Existing {
  bool exists = false;
  struct stat st {};
};

Existing Inspect(const std::string& target) {
  Existing out;
  if (::stat(target.c_str(), &out.st) != 0) {
    if (errno == ENOENT) return out;
    FailErrno(errno);
  }
  out.exists = true;
  if (!S_ISREG(out.st.st_mode)) Fail("não é um ficheiro normal");
  // No write permission bit at all refuses root too; otherwise the
  // permissions decide for the user we run as.
  if ((out.st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    Fail("o ficheiro é só de leitura");
  return out;
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0) FailErrno(errno);
    if (static_cast<size_t>(n) >= buf.size()) Fail("a ligação simbólica mudou durante a leitura");
    std::string dest(buf.data(), static_cast<size_t>(n));
    if (dest.empty()) Fail("ligação simbólica vazia");
    current = dest.front() == '/' ? dest : Folder(current) + "/" + dest;
  }
  Fail("demasiadas ligações simbólicas (um ciclo de ligações)");
}

std::string CheckReplaceable(const std::string& path) {
  if (path.empty() || path.back() == '/') Fail("nome de ficheiro inválido");
  const std::string target = ResolveLinks(path);
  Inspect(target);
  struct stat folder {};
  if (::stat(Folder(target).c_str(), &folder) != 0) FailErrno(errno);
  if (!S_ISDIR(folder.st_mode)) FailErrno(ENOTDIR);
  return target;
}

FileReplacement::FileReplacement(const std::string& path) : target_(CheckReplaceable(path)) {
  const std::string folder = Folder(target_);
  const std::string base = target_.substr(target_.rfind('/') + 1);
  folder_ = std::make_unique<UniqueFd>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_->get() < 0) FailErrno(errno);
  const std::string prefix = TemporaryPrefix(base);
  RemoveStaleTemporaries(folder_->get(), prefix);
  temp_ = std::make_unique<Temporary>(folder_->get(), prefix, 0600);
  if (!temp_->Named()) {
    // Writers that take a name open the unnamed file through /proc.
    tempPath_ = temp_->Path();
    if (::access(tempPath_.c_str(), W_OK) == 0) return;
    temp_ = std::make_unique<Temporary>(folder_->get(), prefix, 0600, Temporary::Kind::kNamed);
  }
  tempPath_ = (folder == "/" ? "" : folder) + "/" + temp_->Name();
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(std::string_view data) { temp_->Write(data); }

void FileReplacement::Commit() {
  // Checked again: the target may have changed since the temporary was made.
  const Existing existing = Inspect(target_);
  const int fd = temp_->fd();
  int e = 0;
  if (existing.exists) {
    if (::fchmod(fd, existing.st.st_mode & 07777) != 0) e = errno;
    if (!e && (existing.st.st_uid != ::geteuid() || existing.st.st_gid != ::getegid())) {
      // Possible for a privileged user, or for the group of a member;
      // otherwise the file becomes ours, as an editor would leave it.
      const bool kept = ::fchown(fd, existing.st.st_uid, existing.st.st_gid) == 0 ||
                        ::fchown(fd, static_cast<uid_t>(-1), existing.st.st_gid) == 0;
      // A change of owner may clear the set-id bits: put the mode back.
      if (kept && ::fchmod(fd, existing.st.st_mode & 07777) != 0) e = errno;
    }
  } else if (::fchmod(fd, NewFileMode()) != 0) {
    e = errno;
  }
  if (!e && ::fsync(fd) != 0) e = errno;
  if (e) FailErrno(e);
  temp_->ReplaceAs(target_.substr(target_.rfind('/') + 1));
  // Make the rename itself durable.
  ::fsync(folder_->get());
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tarvonel::system
