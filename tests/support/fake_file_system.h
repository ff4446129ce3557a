// A file system held in memory: files and folders by full path, hidden
// entries, and the classic search over them. Logs every call to a CallLog
// ("Dir(<pattern>)", "FileExists(<path>)", "DeleteFile(<path>)"); members
// can be scripted to fail.
#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"  // FakeFailures

namespace tarvonel::testing {

class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(CallLog& log) : log_(log) {}

  FakeFileSystem& AddFile(const std::string& path, bool hidden = false) {
    entries[path] = Entry{false, hidden};
    return *this;
  }
  FakeFileSystem& AddFolder(const std::string& path) {
    entries[path] = Entry{true, false};
    return *this;
  }

  std::string Dir(const std::string& pattern) override {
    log_.Add("Dir(" + pattern + ")");
    failures.Check("Dir");
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    for (const auto& [path, entry] : entries) {
      if (entry.folder || entry.hidden || path.compare(0, folder.size(), folder) != 0) continue;
      const std::string rest = path.substr(folder.size());
      if (rest.find('/') == std::string::npos && Matches(name.empty() ? "*" : name, rest))
        return rest;
    }
    return std::string();
  }
  bool FileExists(const std::string& path) override {
    log_.Add("FileExists(" + path + ")");
    failures.Check("FileExists");
    auto it = entries.find(path);
    return it != entries.end() && !it->second.folder;
  }
  void DeleteFile(const std::string& path) override {
    log_.Add("DeleteFile(" + path + ")");
    failures.Check("DeleteFile");
    auto it = entries.find(path);
    if (it == entries.end() || it->second.folder) Raise(err::kFileNotFound, "FakeFileSystem");
    entries.erase(it);
  }

  struct Entry {
    bool folder = false;
    bool hidden = false;
  };
  std::map<std::string, Entry> entries;
  FakeFailures failures;

 private:
  // "*" any run of bytes, "?" one byte (the fixtures use plain ASCII names).
  static bool Matches(const std::string& p, const std::string& s, size_t i = 0, size_t j = 0) {
    if (i == p.size()) return j == s.size();
    if (p[i] == '*') {
      for (size_t k = j; k <= s.size(); ++k)
        if (Matches(p, s, i + 1, k)) return true;
      return false;
    }
    if (j == s.size()) return false;
    return (p[i] == '?' || p[i] == s[j]) && Matches(p, s, i + 1, j + 1);
  }

  CallLog& log_;
};

}  // namespace tarvonel::testing
