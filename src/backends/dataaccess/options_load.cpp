/*
 * Reads the component's settings over the built-in defaults, from the user's configuration folder
 * and then each machine-wide one. SettingsFiles keeps that list of files in order. Get returns the
 * first file's non-empty value for a single key. ForEachKey visits whole sections from the last
 * file to the first, so when entries are written into a map the first file's value is the one that
 * stays. Time-outs are taken only when they are valid positive numbers.
 */
#include <sys/stat.h>

#include <charconv>

#include "backends/dataaccess/options.h"
#include "core/text.h"
#include "platform/profile_strings.h"

namespace tarvonel::dataaccess {
namespace {

// The list of settings files, in order of precedence, read through the profile-string service.
class SettingsFiles {
 public:
  // The user's file comes first, then the machine-wide folders in the order given.
  SettingsFiles(ProfileStrings& profile, const XdgDirs& dirs) : profile_(profile) {
    files_.push_back(dirs.configHome + "/" + kFicheiroDefinicoes);
    for (const auto& d : dirs.configDirs) files_.push_back(d + "/" + kFicheiroDefinicoes);
  }

  // The first non-empty value of the key, in the files' order.
  std::string Get(const std::string& section, const std::string& key) const {
    for (const auto& f : files_) {
      std::string buffer;
      profile_.GetPrivateProfileString(section, key, "", buffer, 4096, f);
      // Only the text before the first NUL is kept, so an empty result really means no value.
      buffer = buffer.substr(0, buffer.find('\0'));
      if (!buffer.empty()) return buffer;
    }
    return {};
  }

  // Every key of the section, later files first so earlier ones override.
  template <class Visit>
  void ForEachKey(const std::string& section, Visit visit) const {
    // Files are visited in reverse so that an earlier file's write to the same key comes last and
    // wins.
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
      std::string list;
      // Without a key name, the call fills the list with the section's key names, each ended by a
      // NUL; an empty name ends the loop.
      profile_.GetPrivateProfileString(section, std::nullopt, "", list, 65536, *f);
      size_t start = 0;
      while (start < list.size() && list[start] != '\0') {
        const size_t end = list.find('\0', start);
        const std::string key = list.substr(start, end - start);
        std::string value;
        profile_.GetPrivateProfileString(section, key, "", value, 4096, *f);
        value = value.substr(0, value.find('\0'));
        // An empty value is skipped, so it never overrides a value from a later file.
        if (!value.empty()) visit(key, value);
        // The last name had no NUL after it, so nothing follows.
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }

 private:
  ProfileStrings& profile_;
  std::vector<std::string> files_;
};

// Only a whole positive decimal replaces the default: "10" sets 10, while "10s", "0", "-1" or ""
// leave `out` as it was.
void SetSeconds(const std::string& text, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A conversion that stops before the end of the text is rejected, as is one that failed.
  if (ec == std::errc() && end == text.data() + text.size() && v > 0) out = v;
}

// The path must name a regular file; stat follows links.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DataAccessOptions LoadDataAccessOptions(ProfileStrings& profile, const XdgDirs& dirs) {
  DataAccessOptions o = DataAccessOptions::Defaults(dirs);
  const SettingsFiles files(profile, dirs);
  // An empty setting keeps the default common folder.
  if (auto v = files.Get("Pastas", "PastaComum"); !v.empty()) o.pastaComum = v;
  o.predefinicoes = files.Get("Ligacao", "Predefinicoes");
  // With no defaults file configured, the first machine-wide folder that holds one is used; the
  // user's folder is not searched.
  if (o.predefinicoes.empty()) {
    for (const auto& d : dirs.configDirs) {
      const std::string candidate = d + "/" + kFicheiroPredefinicoes;
      if (IsFile(candidate)) {
        o.predefinicoes = candidate;
        break;
      }
    }
  }
  SetSeconds(files.Get("Ligacao", "TempoLigacao"), o.tempoLigacao);
  SetSeconds(files.Get("Ligacao", "TempoConsulta"), o.tempoConsulta);
  // Keys are trimmed and upper-cased here, so that the case-folded lookups of DataAccessOptions
  // find them.
  files.ForEachKey("Controladores", [&](const std::string& provider, const std::string& driver) {
    o.controladores[text::UCase(text::Trim(provider))] = driver;
  });
  files.ForEachKey("Servidores", [&](const std::string& server, const std::string& driver) {
    o.servidores[text::UCase(text::Trim(server))] = driver;
  });
  files.ForEachKey("Atributos", [&](const std::string& provider, const std::string& extra) {
    o.atributos[text::UCase(text::Trim(provider))] = extra;
  });
  return o;
}

}  // namespace tarvonel::dataaccess
