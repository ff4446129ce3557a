/*
 * Resolves the XDG base directories from the environment. A variable counts only when it holds an
 * absolute path; otherwise the home-based or system default is used.
 */
#include "core/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tarvonel {
namespace {

std::string HomeFolder() {
  // HOME counts only when it is an absolute path. Next comes the password entry of the real user
  // id, and then the root folder.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : std::string();
}

}  // namespace

XdgDirs XdgDirs::FromEnvironment() {
  XdgDirs d;
  d.dataHome = AbsoluteEnv("XDG_DATA_HOME");
  if (d.dataHome.empty()) d.dataHome = HomeFolder() + "/.local/share";
  d.configHome = AbsoluteEnv("XDG_CONFIG_HOME");
  if (d.configHome.empty()) d.configHome = HomeFolder() + "/.config";
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && *dirs) {
    std::string_view rest(dirs);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto item = rest.substr(0, colon);
      // Relative and empty entries are skipped and the order is kept, so "/a::rel:/b" yields "/a"
      // and "/b".
      if (!item.empty() && item.front() == '/') d.configDirs.emplace_back(item);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (d.configDirs.empty()) d.configDirs.push_back("/etc/xdg");
  return d;
}

}  // namespace tarvonel
