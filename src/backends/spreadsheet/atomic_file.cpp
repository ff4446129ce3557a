#include "backends/spreadsheet/atomic_file.h"
#include "core/system_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "platform/spreadsheet.h"

namespace tarvonel::spreadsheet {
namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t NewFileMode() {
  // The mode a plainly created file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void RaiseSaveError(const std::string& path, const std::string& reason) {
  Raise(err::kSpreadsheet, "Não foi possível gravar o ficheiro " + path + ": " + reason,
        "Workbook");
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  if (target_.empty() || target_.back() == '/') RaiseSaveError(target_, "nome de ficheiro inválido");
  std::string pattern = target_ + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) RaiseSaveError(target_, SystemReason(errno));
  ::close(fd);
  temp_ = buf.data();
}

AtomicFile::~AtomicFile() {
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Write(std::string_view data) {
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) RaiseSaveError(target_, SystemReason(errno));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      RaiseSaveError(target_, SystemReason(saved));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) RaiseSaveError(target_, SystemReason(errno));
}

void AtomicFile::Commit() {
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseSaveError(target_, SystemReason(errno));
  struct stat existing {};
  const mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                               : NewFileMode();
  const bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  if (!ok) RaiseSaveError(target_, SystemReason(saved));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) RaiseSaveError(target_, SystemReason(errno));
  committed_ = true;
  // Make the rename itself durable.
  const int dir = ::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace tarvonel::spreadsheet
