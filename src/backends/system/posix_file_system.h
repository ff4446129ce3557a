// The operating-system file services on Linux: the classic search for
// normal files over a folder listing, an existence test and deletion.
// Hidden files are those whose name begins with "."; Linux has no system
// files. Names are compared as the file system stores them (letter case
// counts).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace tarvonel {

class PosixFileSystem : public FileSystem {
 public:
  std::string Dir(const std::string& pattern) override;
  bool FileExists(const std::string& path) override;
  void DeleteFile(const std::string& path) override;

  // Whether `name` matches the wildcard pattern: "*" any run of characters,
  // "?" one character; "*.*" matches every name, with or without a dot.
  static bool MatchesPattern(const std::string& pattern, const std::string& name);
};

}  // namespace tarvonel
