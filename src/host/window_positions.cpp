#include "host/window_positions.h"

#include <cstdlib>
#include <filesystem>

#include "settings/ini_file.h"

namespace tarvonel::host {

std::string WindowPositionsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config != nullptr && *config == '/') base = config;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') base = std::filesystem::path(home) / ".config";
  else base = "/tmp";
  return (base / "tarvonel" / "janelas.ini").string();
}

void PlaceWindow(const Platform& platform, Form& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight) {
  PlaceObject(platform, std::static_pointer_cast<Object>(window.shared_from_this()), section, opening, minWidth,
              minHeight);
}

void PlaceObject(const Platform& platform, const ObjectPtr& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight) {
  const std::string path = WindowPositionsPath();
  cInifile ini(platform);
  ini.Path(path);
  ini.Section(section);
  const Variant frm(window);
  if (opening) {
    ini.LoadFormPosition(frm, Variant(minWidth), Variant(minHeight));
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ini.SaveFormPosition(frm);
}

}  // namespace tarvonel::host
