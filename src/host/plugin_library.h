// libtarvonel.so loaded with dlopen and driven through its C entry, as the
// ERP host drives the plug-in.
#pragma once

#include <string>

#include "tarvonel/entry.h"

namespace tarvonel::host {

class PluginLibrary {
 public:
  // Loads the library; raises a host error when it cannot.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The folder of the loaded library file.
  const std::string& Folder() const { return folder_; }

  decltype(&tarvonel_solucao_create) create = nullptr;
  decltype(&tarvonel_solucao_destroy) destroy = nullptr;
  decltype(&tarvonel_on_app_entrar) onAppEntrar = nullptr;
  decltype(&tarvonel_on_app_sair) onAppSair = nullptr;
  decltype(&tarvonel_on_vista_vendas_operacao) onVistaVendasOperacao = nullptr;
  decltype(&tarvonel_connection_validate) connectionValidate = nullptr;

 private:
  void* handle_ = nullptr;
  std::string folder_;
};

// Where the plug-in is: $TARVONEL_LIBRARY, else the installed plug-in folder
// relative to the executable, else lib/libtarvonel.so beside its folder.
std::string DefaultLibraryPath();

}  // namespace tarvonel::host
