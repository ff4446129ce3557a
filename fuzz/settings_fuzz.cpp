// The settings files: any file's bytes, then a sequence of reads and writes
// through the profile-string functions. A value written reads back as it was
// written (blanks at its edges and enclosing quotes included), a removed key
// is gone, a refused write changes nothing, and nothing else in the file
// changes meaning.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/profile/file_profile_strings.h"
#include "core/text.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::fuzz;

namespace {

constexpr int32_t kBig = 1 << 20;

std::string Folder() {
  static const std::string folder = [] {
    const char* shm = "/dev/shm";
    std::string pattern = std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/tarvonel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Removed when the fuzzer stops, however it stops.
    static std::string removeAtExit = pattern;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern;
  }();
  return folder;
}

std::string CutAtNul(std::string s) { return s.substr(0, s.find('\0')); }

// Names and values: a name from a small set (so writes meet the file's own
// names often), or bytes of the input read as Windows-1252 or, when valid, as
// UTF-8.
std::string Name(FuzzInput& in, const std::vector<std::string>& known) {
  const uint8_t how = in.Byte();
  if (how % 4 == 0 && !known.empty()) return known[in.Byte() % known.size()];
  const std::string bytes = in.Text(24);
  if (how % 4 == 1 && text::IsValidUtf8(bytes)) return bytes;
  return text::FromCp1252(bytes);
}

// Names lose the spaces around them, as with the Windows functions.
std::string Trimmed(std::string s) {
  s = CutAtNul(s);
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool SameName(const std::string& a, const std::string& b) {
  return text::EqualsIgnoreCase(Trimmed(a), Trimmed(b));
}

std::vector<std::string> List(std::string buffer) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < buffer.size() && buffer[pos] != '\0') {
    const size_t end = buffer.find('\0', pos);
    out.push_back(buffer.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

struct Snapshot {
  // section -> key -> value, as the functions read them.
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::vector<std::string> sections;
};

Snapshot Take(ProfileStrings& p, const std::string& path) {
  Snapshot s;
  std::string buffer;
  p.GetPrivateProfileString(std::nullopt, std::nullopt, "", buffer, kBig, path);
  s.sections = List(buffer);
  for (const std::string& section : s.sections) {
    p.GetPrivateProfileString(section, std::nullopt, "", buffer, kBig, path);
    for (const std::string& key : List(buffer)) {
      if (s.values.size() >= 24) return s;  // enough to see a change, and fast
      p.GetPrivateProfileString(section, key, "\x01missing", buffer, kBig, path);
      s.values[{section, key}] = buffer.substr(0, buffer.find('\0'));
    }
  }
  return s;
}

std::string Read(ProfileStrings& p, const std::string& section, const std::string& key,
                 const std::string& path) {
  std::string buffer;
  p.GetPrivateProfileString(section, key, "\x01missing", buffer, kBig, path);
  return buffer.substr(0, buffer.find('\0'));
}

std::string Describe(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return "file now: " + Shown(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Every value of `before` that `touched` does not cover reads as it did.
template <class Touched>
void NothingElseChanged(ProfileStrings& p, const Snapshot& before, const std::string& path,
                        Touched touched, const std::string& what) {
  for (const auto& [name, value] : before.values) {
    if (touched(name.first, name.second)) continue;
    const std::string now = Read(p, name.first, name.second, path);
    if (now != value)
      Broken("a write changes nothing else", what + ": [" + name.first + "] " + Shown(name.second) + " was " +
                                                 Shown(value) + " now " + Shown(now) + "\n" + Describe(path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  profile::FileProfileStrings p;
  const std::string path = Folder() + "/BELMOR.01";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << in.Until('\0');  // the file's bytes end at the first NUL byte
  }

  for (int step = 0; step < 6 && !in.Empty(); ++step) {
    const Snapshot before = Take(p, path);
    std::vector<std::string> keys;
    for (const auto& [name, value] : before.values) keys.push_back(name.second);
    const uint8_t op = in.Byte();
    const std::string section = Name(in, before.sections);
    const std::string key = Name(in, keys);

    switch (op % 4) {
      case 0:
      case 1: {  // set a value
        const std::string value = Name(in, {});
        const std::string what = "set [" + Shown(section) + "] " + Shown(key) + "=" + Shown(value);
        if (p.WritePrivateProfileString(section, key, value, path) == 0) {
          // Refused: the file reads as before.
          NothingElseChanged(p, before, path, [](auto&, auto&) { return false; }, what + " (refused)");
          break;
        }
        if (Trimmed(section).empty() || Trimmed(key).empty()) break;  // names a read cannot ask for
        const std::string now = Read(p, section, key, path);
        if (now != CutAtNul(value))
          Broken("a written value reads back as written", what + " reads " + Shown(now) + "\n" + Describe(path));
        NothingElseChanged(p, before, path,
                           [&](const std::string& s, const std::string& k) {
                             return SameName(s, section) && SameName(k, key);
                           },
                           what);
        break;
      }
      case 2: {  // remove a key
        const std::string what = "remove [" + Shown(section) + "] " + Shown(key);
        if (p.WritePrivateProfileString(section, key, std::nullopt, path) == 0) break;
        if (!Trimmed(section).empty() && !Trimmed(key).empty())
          if (Read(p, section, key, path) != "\x01missing") Broken("a removed key is gone", what + "\n" + Describe(path));
        NothingElseChanged(p, before, path,
                           [&](const std::string& s, const std::string& k) {
                             return SameName(s, section) && SameName(k, key);
                           },
                           what);
        break;
      }
      default: {  // remove a section
        const std::string what = "remove [" + Shown(section) + "]";
        if (p.WritePrivateProfileString(section, std::nullopt, std::nullopt, path) == 0) break;
        NothingElseChanged(p, before, path,
                           [&](const std::string& s, const std::string&) { return SameName(s, section); },
                           what);
        break;
      }
    }

    // A read into a small buffer gives the start of the value.
    const int32_t small = 1 + static_cast<int32_t>(in.Byte() % 8);
    if (!before.values.empty()) {
      const auto& [name, value] = *before.values.begin();
      std::string buffer;
      const int32_t n = p.GetPrivateProfileString(name.first, name.second, "", buffer, small, path);
      const std::string full = Read(p, name.first, name.second, path);
      Check(n >= 0 && n <= small - 1 && static_cast<size_t>(n) <= text::Len(full),
            "a cut read answers its length", Shown(full));
      Check(buffer.substr(0, buffer.find('\0')) == text::Left(full, static_cast<size_t>(n)),
            "a cut read gives the value's start", Shown(full));
    }
  }
  return 0;
}
