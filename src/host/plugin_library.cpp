/*
 * Opens the plug-in library with dlopen, looks up its six C entry points into the public
 * function-pointer fields, and records the folder of the file actually loaded. The constructor
 * either sets every field or throws, so callers can use the fields without checking them. The
 * destructor closes the handle once, since copying is deleted. DefaultLibraryPath chooses which
 * file to open.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "host/command_line.h"
#include "host/install_paths.h"

namespace tarvonel::host {

PluginLibrary::PluginLibrary(const std::string& path) {
  // RTLD_NOW resolves every undefined symbol at load time, so a library with a missing dependency
  // fails here with dlerror's text rather than at a first call. RTLD_LOCAL keeps its symbols out
  // of later loads' lookups.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw UsageError(std::string("cannot load the plug-in: ") + dlerror());
  // Each lookup throws on the first export that is missing, naming it.
  auto sym = [&](const char* name) {
    void* p = dlsym(handle_, name);
    if (p == nullptr) throw UsageError(std::string("the plug-in lacks ") + name);
    return p;
  };
  create = reinterpret_cast<decltype(create)>(sym("tarvonel_solucao_create"));
  destroy = reinterpret_cast<decltype(destroy)>(sym("tarvonel_solucao_destroy"));
  onAppEntrar = reinterpret_cast<decltype(onAppEntrar)>(sym("tarvonel_on_app_entrar"));
  onAppSair = reinterpret_cast<decltype(onAppSair)>(sym("tarvonel_on_app_sair"));
  onVistaVendasOperacao =
      reinterpret_cast<decltype(onVistaVendasOperacao)>(sym("tarvonel_on_vista_vendas_operacao"));
  connectionValidate =
      reinterpret_cast<decltype(connectionValidate)>(sym("tarvonel_connection_validate"));
  Dl_info info{};
  // dladdr on create gives the file the symbol really came from, and canonical follows links.
  // Otherwise the path as given is made absolute: "lib/libtarvonel.so" run from /opt/x gives
  // /opt/x/lib.
  if (dladdr(reinterpret_cast<void*>(create), &info) && info.dli_fname)
    folder_ = std::filesystem::canonical(info.dli_fname).parent_path().string();
  else
    folder_ = std::filesystem::absolute(path).parent_path().string();
}

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

std::string DefaultLibraryPath() {
  // An empty TARVONEL_LIBRARY counts as unset.
  if (const char* env = std::getenv("TARVONEL_LIBRARY"); env && *env) return env;
  const std::string bin = ExecutableFolder();
  // A bare file name leaves the search to dlopen's own library path.
  if (bin.empty()) return "libtarvonel.so";
  return PluginPathFromBin(bin);
}

}  // namespace tarvonel::host
