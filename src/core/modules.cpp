#include "core/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <filesystem>
#include <map>
#include <mutex>

#include "core/system_reason.h"

namespace fs = std::filesystem;

namespace tarvonel {

namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::string& Folder() {
  static std::string folder;
  return folder;
}

// dlerror's text for a library that is not installed is
// "<name>: cannot open shared object file: No such file or directory".
ModuleError OpenFailed(const std::string& name, const std::string& path, const std::string& error) {
  const std::string missing = ": cannot open shared object file";
  if (const size_t at = error.find(missing); at != std::string::npos) {
    std::string library = error.substr(0, at);
    if (const size_t colon = library.rfind(": "); colon != std::string::npos) library = library.substr(colon + 2);
    return ModuleError(name, path, "falta a biblioteca " + library, "the library " + library + " is missing");
  }
  return ModuleError(name, path, error, error);
}

}  // namespace

ModuleError::ModuleError(std::string name, std::string path, std::string reason, std::string reasonEnglish)
    : Error(err::kCannotCreateObject,
            "Não foi possível carregar o módulo " + name + " do Tarvonel (" + path + "): " + reason,
            "Tarvonel"),
      name_(std::move(name)),
      path_(std::move(path)),
      reason_(std::move(reason)),
      reasonEnglish_(std::move(reasonEnglish)) {}

void SetModuleFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(Lock());
  Folder() = folder;
}

namespace {

// The folder of the file holding this code: a module's, or a program's.
// For the program itself dladdr answers argv[0] ("tarvonel" when started
// from PATH), which names no folder: the kernel knows the real file.
std::string OwnFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ModuleTable), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) &&
      info.dli_fname) {
    std::string file = info.dli_fname;
    if (map != nullptr && (map->l_name == nullptr || *map->l_name == '\0')) {
      char exe[PATH_MAX];
      const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n > 0) file.assign(exe, static_cast<size_t>(n));
    }
    std::error_code ec;
    const fs::path own = fs::canonical(file, ec);
    if (!ec) return own.parent_path().string();
  }
  return ".";
}

}  // namespace

std::string ModuleFolder() {
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (!Folder().empty()) return Folder();
  }
  return OwnFolder();
}

std::string ModulePath(const std::string& name) {
  const std::string file = "tarvonel-" + name + ".so";
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (!Folder().empty()) return (fs::path(Folder()) / file).string();
  }
  // A module beside its fellows, or a program of the build tree (bin/)
  // beside the modules' folder (lib/), or an installed one (lib/tarvonel/).
  const fs::path own = OwnFolder();
  std::error_code ec;
  for (const fs::path& folder : {own, own.parent_path() / "lib", own.parent_path() / "lib" / "tarvonel"})
    if (fs::exists(folder / file, ec)) return (folder / file).string();
  return (own / file).string();
}

const void* ModuleTable(const std::string& name) {
  static std::map<std::string, const void*> loaded;
  const std::string path = ModulePath(name);
  std::lock_guard<std::mutex> guard(Lock());
  if (auto it = loaded.find(name); it != loaded.end()) return it->second;
  std::error_code ec;
  if (!fs::exists(path, ec)) throw ModuleError(name, path, SystemReason(ENOENT), SystemReasonEnglish(ENOENT));
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw OpenFailed(name, path, why ? why : "?");
  }
  using Entry = const void* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, ("tarvonel_module_" + name).c_str()));
  if (entry == nullptr) {
    dlclose(handle);
    throw ModuleError(name, path, "o ficheiro não é um módulo " + name + " do Tarvonel",
                      "the file is not a Tarvonel " + name + " module");
  }
  const void* table = entry();
  loaded[name] = table;
  return table;
}

}  // namespace tarvonel
