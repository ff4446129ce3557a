/*
 * A module-info double whose plugin folder is a public string, "/opt/tarvonel" unless a test
 * overwrites it.
 */
#pragma once

#include <string>

#include "platform/module_info.h"

namespace tarvonel::testing {

class FakeModuleInfo : public ModuleInfo {
 public:
  explicit FakeModuleInfo(std::string folder = "/opt/tarvonel") : folder(std::move(folder)) {}
  std::string PluginFolder() override { return folder; }
  std::string folder;
};

}  // namespace tarvonel::testing
