// New files made so that nobody else can choose what they become: a folder
// opened once and then worked in by descriptor, temporary files that vanish
// with the process, names taken only when they are free, and the remains of
// a process that was killed cleared at the next write.
#pragma once

#include <string>
#include <string_view>

#include "core/file_replacement.h"

namespace tarvonel::system {

// An owned file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int Release();

 private:
  int fd_;
};

// A folder new outputs go into, opened by descriptor.
struct OutputFolder {
  UniqueFd fd;
  // Others may add files to it (a shared folder with the sticky bit).
  bool shared = false;
};

// Opens `path` to put new files in, creating the folders that are missing
// (the last one for its owner only). A symbolic link is followed only when it
// belongs to us or to root. Throws ReplaceError for a folder that belongs to
// another user (root's excepted) or that others may write without the sticky
// bit, since whoever can rename entries in it can choose where a name leads.
OutputFolder OpenOutputFolder(const std::string& path);

// The hidden name a temporary of `name` goes by: ".<name>.XXXXXX".
std::string TemporaryPrefix(std::string_view name);

// Removes the temporaries `<prefix>XXXXXX` in `folder` that are ours and that
// no live process holds: what a killed writer left behind. Each temporary is
// locked by its writer for as long as it lives, so one being written is kept.
// `alsoOwner` is a second owner counted as ours (the owner of a file root
// rewrites). Errors are ignored: this only tidies.
void RemoveStaleTemporaries(int folder, std::string_view prefix, uid_t alsoOwner = static_cast<uid_t>(-1));

// A file being written in a folder before it gets its name: unnamed
// (O_TMPFILE) where the file system allows, so a killed process leaves
// nothing; otherwise `<prefix>XXXXXX`, created exclusively and locked while
// it lives. Throws ReplaceError. The folder descriptor must outlive it.
class Temporary {
 public:
  enum class Kind { kUnnamedIfPossible, kNamed };
  Temporary(int folder, std::string prefix, mode_t mode, Kind kind = Kind::kUnnamedIfPossible);
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_.get(); }
  // A path that opens this file: "/proc/self/fd/N" for an unnamed one.
  std::string Path() const;
  bool Named() const { return !name_.empty(); }
  // The hidden name, while it has one.
  const std::string& Name() const { return name_; }
  void Write(std::string_view data);
  // Flushes the content to the disk.
  void Sync();
  // Gives the file the name `name` only when nothing has it: false (the file
  // kept) when the name is taken. Links at the name are not followed.
  bool LinkAs(const std::string& name);
  // Puts the file in place of `name`, replacing what is there.
  void ReplaceAs(const std::string& name);

 private:
  // Gives the unnamed file a hidden name of its own.
  void NameIt();

  int folder_;
  std::string prefix_;
  mode_t mode_;
  UniqueFd fd_;
  std::string name_;  // empty while unnamed
  bool done_ = false;
};

// A private folder for files other programs must open by name (a mail
// attachment): `<parent>/<prefix>XXXXXX`, locked while it lives and removed
// with everything in it when done. Such folders that no live process holds
// are removed when the next one is made. Throws ReplaceError.
class ScratchFolder {
 public:
  ScratchFolder(const std::string& parent, const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace tarvonel::system
