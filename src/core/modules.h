// The heavy facilities (the Qt windows, SMTP through libcurl, the .xlsx
// writer, ODBC, CUPS) are built as modules, "tarvonel-<name>.so" beside the
// plug-in, and opened on first use: a command loads only the libraries it
// uses. Each module exports one C function, "tarvonel_module_<name>", that
// answers its table of entry points (a struct its loader and the module share).
#pragma once

#include <string>

#include "core/error.h"

namespace tarvonel {

// A module that cannot be opened: error 429 with the module's name, its path
// and why (the file missing, a library it needs missing, a faulty file).
class ModuleError : public Error {
 public:
  ModuleError(std::string name, std::string path, std::string reason, std::string reasonEnglish);
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  // Why, in Portuguese: "o ficheiro não existe", "falta a biblioteca libcurl.so.4", ...
  const std::string& Reason() const { return reason_; }
  // The same in English, for a host that speaks it.
  const std::string& ReasonEnglish() const { return reasonEnglish_; }

 private:
  std::string name_, path_, reason_, reasonEnglish_;
};

// Where the modules are: set once by the host (the plug-in's folder). Unset,
// it is the folder of the file holding this code, so a module finds its
// fellows beside itself (and a program of the build tree, in bin/, those in
// lib/).
void SetModuleFolder(const std::string& folder);
std::string ModuleFolder();
// The file of module `name`.
std::string ModulePath(const std::string& name);

// The table of module `name`, opening it on the first call; the module
// stays loaded for the process's life. Raises ModuleError.
const void* ModuleTable(const std::string& name);

template <class Table>
const Table& LoadModule(const std::string& name) {
  return *static_cast<const Table*>(ModuleTable(name));
}

}  // namespace tarvonel

// Each module defines its entry with this, `table` a static Table object.
#define TARVONEL_MODULE(name, table)                                                      \
  extern "C" __attribute__((visibility("default"))) const void* tarvonel_module_##name() { \
    return &(table);                                                                      \
  }
