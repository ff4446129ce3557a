// Where the plug-in itself lives.
#pragma once

#include <string>

namespace tarvonel {

class ModuleInfo {
 public:
  virtual ~ModuleInfo() = default;
  // The folder that holds the loaded plug-in library, without a trailing
  // separator.
  virtual std::string PluginFolder() = 0;
};

}  // namespace tarvonel
