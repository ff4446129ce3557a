#include "backends/dataaccess/options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {

std::string HomeFolder() {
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
      if (!item.empty() && item.front() == '/') d.configDirs.emplace_back(item);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (d.configDirs.empty()) d.configDirs.push_back("/etc/xdg");
  return d;
}

DataAccessOptions DataAccessOptions::Defaults(const XdgDirs& dirs) {
  DataAccessOptions o;
  o.pastaComum = dirs.dataHome + "/tarvonel";
  for (const char* p : {"SQLOLEDB", "SQLNCLI", "SQLNCLI10", "SQLNCLI11", "MSOLEDBSQL"})
    o.controladores[p] = "FreeTDS";
  return o;
}

std::string DataAccessOptions::Controlador(std::string_view provider) const {
  const auto it = controladores.find(text::UCase(text::Trim(provider)));
  return it == controladores.end() ? std::string() : it->second;
}

std::string DataAccessOptions::Controlador(std::string_view provider, std::string_view dataSource) const {
  const auto it = servidores.find(text::UCase(text::Trim(dataSource)));
  return it == servidores.end() ? Controlador(provider) : it->second;
}

std::string DataAccessOptions::Atributos(std::string_view provider) const {
  const auto it = atributos.find(text::UCase(text::Trim(provider)));
  return it == atributos.end() ? std::string() : it->second;
}

void OptionsCell::ServerDriver(const std::string& dataSource, const std::string& driver) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto next = std::make_shared<DataAccessOptions>(*current_);
  next->servidores[text::UCase(text::Trim(dataSource))] = driver;
  current_ = std::move(next);
}

}  // namespace tarvonel::dataaccess
