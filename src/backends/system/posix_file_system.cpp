#include "backends/system/posix_file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

namespace {

constexpr char kSource[] = "FileSystem";

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A normal file as the classic search sees it: a regular file (through
// symbolic links) whose name is not hidden.
bool IsNormalFile(const std::string& path, const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RejectBadName(const std::string& path) {
  if (path.find('\0') != std::string::npos) Raise(err::kBadFileName, kSource);
}

std::u32string Characters(const std::string& s) {
  std::u32string out;
  for (size_t pos = 0; pos < s.size();) out.push_back(text::DecodeUtf8(s, pos));
  return out;
}

}  // namespace

bool PosixFileSystem::MatchesPattern(const std::string& pattern, const std::string& name) {
  std::u32string p = Characters(pattern);
  const std::u32string s = Characters(name);
  // The classic "*.*" asks for every file, names without a dot included.
  if (p.size() >= 2 && p.substr(p.size() - 2) == U".*" &&
      (p.size() == 2 || p[p.size() - 3] == U'*'))
    p.resize(p.size() - 2);
  // Iterative wildcard match with backtracking to the last "*".
  size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
  while (j < s.size()) {
    if (i < p.size() && (p[i] == U'?' || p[i] == s[j])) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == U'*') {
      star = i++;
      mark = j;
    } else if (star != std::u32string::npos) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == U'*') ++i;
  return i == p.size();
}

std::string PosixFileSystem::Dir(const std::string& pattern) {
  RejectBadName(pattern);
  const size_t slash = pattern.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name.empty()) name.push_back('*');  // a bare folder (or nothing) lists every file

  if (!HasWildcards(name)) return IsNormalFile(pattern, name) ? name : std::string();

  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    if (errno == ENAMETOOLONG) Raise(err::kBadFileName, kSource);
    return std::string();
  }
  std::vector<std::string> found;
  const std::string prefix = slash == std::string::npos ? std::string() : folder;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string entryName = entry->d_name;
    if (MatchesPattern(name, entryName) && IsNormalFile(prefix + entryName, entryName))
      found.push_back(entryName);
  }
  if (found.empty()) return std::string();
  // The listing's own order varies between file systems; answer the first by name.
  return *std::min_element(found.begin(), found.end());
}

bool PosixFileSystem::FileExists(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::DeleteFile(const std::string& path) {
  RejectBadName(path);
  if (path.empty()) Raise(err::kFileNotFound, kSource);
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENAMETOOLONG) Raise(err::kBadFileName, kSource);
    Raise(err::kFileNotFound, kSource);
  }
  // A folder is not a file: the classic deletion does not find it.
  if (S_ISDIR(st.st_mode)) Raise(err::kFileNotFound, kSource);
  if (::unlink(path.c_str()) != 0) Raise(err::kPathFileAccess, kSource);
}

}  // namespace tarvonel
