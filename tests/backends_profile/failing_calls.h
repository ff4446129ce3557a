// A FileCalls that makes one chosen system call of a write fail.
#pragma once

#include <cerrno>

#include "backends/profile/file_profile_strings.h"

namespace tarvonel::profile {

// Passes every call through to FileCalls except the chosen one, which returns -1 with errno set:
// ENOSPC for writes, EIO for fsync, EXDEV for rename.
class FailingCall : public FileCalls {
 public:
  enum Which { kWrite, kShortThenFail, kFsync, kRename };
  explicit FailingCall(Which which) : which_(which) {}
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (which_ == kWrite) return Fail(ENOSPC);
    // For kShortThenFail the first write passes only half the bytes, so the caller sees a short
    // count, and every later write fails with ENOSPC.
    if (which_ == kShortThenFail && calls_++ > 0) return Fail(ENOSPC);
    return FileCalls::Write(fd, data, which_ == kShortThenFail ? size / 2 : size);
  }
  int Fsync(int fd) override { return which_ == kFsync ? Fail(EIO) : FileCalls::Fsync(fd); }
  int Rename(const char* from, const char* to) override {
    return which_ == kRename ? Fail(EXDEV) : FileCalls::Rename(from, to);
  }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  Which which_;
  int calls_ = 0;
};

}  // namespace tarvonel::profile
