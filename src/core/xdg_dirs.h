// The XDG base directories of the current user: where the data access and
// mail settings look for their files.
#pragma once

#include <string>
#include <vector>

namespace tarvonel {

struct XdgDirs {
  std::string dataHome;                 // $XDG_DATA_HOME or ~/.local/share
  std::string configHome;               // $XDG_CONFIG_HOME or ~/.config
  std::vector<std::string> configDirs;  // $XDG_CONFIG_DIRS or /etc/xdg
  static XdgDirs FromEnvironment();
};

}  // namespace tarvonel
