// Operating-system file services: the classic directory search, an
// existence test and the deletion of one file.
#pragma once

#include <string>

namespace tarvonel {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The classic search for normal files: the name (without its folder) of
  // the first entry that `pattern` matches, or empty text when none does.
  // Read-only files are found; hidden and system files and folders are not.
  // The last component of `pattern` may hold the wildcards "*" (any run of
  // characters) and "?" (one character); a folder part is taken literally.
  // An empty pattern searches the current folder for any file. Raises error
  // 52 for a name the system cannot take.
  virtual std::string Dir(const std::string& pattern) = 0;
  // Whether a file (not a folder) of exactly this name exists; the name is
  // not a pattern. An empty name names no file.
  virtual bool FileExists(const std::string& path) = 0;
  // Deletes the one file of exactly this name; the name is not a pattern.
  // Raises error 53 when there is no such file, 75 when it cannot be
  // deleted.
  virtual void DeleteFile(const std::string& path) = 0;
};

}  // namespace tarvonel
