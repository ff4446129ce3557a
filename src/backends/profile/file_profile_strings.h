// The profile-string functions on Linux files, with the classic Windows
// rules (see docs/settings-files.md). Files are Windows-1252 text. A write is
// atomic: the new text goes to a temporary file in the same folder, is
// flushed and renamed over the old one, keeping its permissions; a new file
// is readable by its owner only. Where the folder does not allow that, a file
// the user may write is rewritten in place (an error leaves it as it was, a
// crash may not). Writers in any process are serialised by a lock on the
// file, so no update is lost; readers take no lock.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/profile_strings.h"

namespace tarvonel::profile {

// The system calls a write makes, so a test can make one of them fail.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  virtual int Rename(const char* from, const char* to);
};

class FileProfileStrings : public ProfileStrings {
 public:
  // `calls` (not owned) defaults to the real system calls.
  explicit FileProfileStrings(FileCalls* calls = nullptr);

  int32_t GetPrivateProfileString(const std::optional<std::string>& section,
                                  const std::optional<std::string>& key,
                                  const std::string& defaultText, std::string& buffer,
                                  int32_t size, const std::string& path) override;
  // A write that fails on a system call answers 0 with errno at that call's
  // reason (ENOSPC for a full disk), as Windows leaves it for GetLastError; a
  // text refused for what it holds makes no call and says nothing in errno.
  int32_t WritePrivateProfileString(const std::optional<std::string>& section,
                                    const std::optional<std::string>& key,
                                    const std::optional<std::string>& text,
                                    const std::string& path) override;

 private:
  FileCalls* calls_;
};

}  // namespace tarvonel::profile
