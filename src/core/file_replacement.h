// Writing a file whole or not at all, the way every file the system writes
// for the user is replaced: the content goes to a temporary file beside the
// target, which takes the target's place only when complete. A path that is
// a symbolic link is written through: the file the link leads to is
// replaced and the link stays. A file the user may not write (read-only, for
// every user, root included) is refused and left as it was; a replaced file
// keeps its mode, and its owner and group where the user may set them.
// The temporary file has no name while it is written where the file system
// allows, so a killed process leaves nothing behind; hidden temporaries a
// killed writer did leave are removed at the next replacement of the file.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvonel::system {

// Why a file cannot be replaced, in Portuguese (what()).
class ReplaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file a path names once its symbolic links are followed (it may not
// exist yet); the path itself when it is no link. Throws ReplaceError for a
// loop of links.
std::string ResolveLinks(const std::string& path);

// Throws ReplaceError when the file at `path` could not be replaced: an
// empty name, a link loop, a folder or other non-file in its place, a
// read-only file, a missing folder. Returns the resolved target.
std::string CheckReplaceable(const std::string& path);

class Temporary;
class UniqueFd;

class FileReplacement {
 public:
  // Checks the target and reserves the temporary file; throws ReplaceError.
  explicit FileReplacement(const std::string& path);
  // Removes the temporary file unless Commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file that will be replaced (links followed).
  const std::string& Target() const { return target_; }
  // A path that opens the temporary file, for writers that take a name.
  const std::string& TempPath() const { return tempPath_; }
  // Writes `data` as the whole content of the temporary file.
  void Write(std::string_view data);
  // Flushes the temporary file with the target's mode (a new file gets the
  // mode the umask allows) and renames it over the target; throws
  // ReplaceError, the target untouched, when it cannot.
  void Commit();

 private:
  std::string target_;
  std::unique_ptr<UniqueFd> folder_;
  std::unique_ptr<Temporary> temp_;
  std::string tempPath_;
};

// Replaces `path` with `bytes` in one go.
void ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace tarvonel::system
