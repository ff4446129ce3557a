// The embedding kit's calls: the reference host's platform, and values for the
// entry points, behind a C interface so a host needs no internal header.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/dispatch.h"
#include "core/error.h"
#include "host/host_platform.h"
#include "tarvonel/host.h"

#ifndef TARVONEL_VERSION
// Used when the build defines no version.
#define TARVONEL_VERSION "0"
#endif
#ifndef TARVONEL_PLUGIN_DIR_FROM_LIB
// The folder, under this library's own folder, that holds the installed plug-in.
#define TARVONEL_PLUGIN_DIR_FROM_LIB "tarvonel"
#endif

namespace fs = std::filesystem;

// The handle C hosts receive. pluginPath is declared before host, so it is built from
// options.pluginFolder before the options are moved into host.
struct tarvonel_default_platform {
  explicit tarvonel_default_platform(tarvonel::host::HostOptions options)
      : pluginPath((fs::path(options.pluginFolder) / "libtarvonel.so").string()),
        host(std::move(options)) {}
  std::string pluginPath;
  tarvonel::host::HostPlatform host;
};

namespace {

// Each thread keeps the message of its own last failure. The pointer from tarvonel_last_error
// stays valid until that thread fails again.
thread_local std::string lastError;

// An empty reason is replaced so that a failure never leaves an empty message.
void Failed(const std::string& why) { lastError = why.empty() ? "unknown error" : why; }

// The installed plug-in folder beside this library (<libdir>/tarvonel), or,
// in a build tree, this library's own folder.
std::string InstalledPluginFolder() {
  Dl_info info{};
  // dladdr on a function of this library gives the file this library was loaded from.
  if (!dladdr(reinterpret_cast<void*>(&tarvonel_default_platform_create), &info) || !info.dli_fname)
    return {};
  // canonical resolves symbolic links, so a link to the library leads to the folder of the real
  // file.
  const fs::path own = fs::canonical(info.dli_fname).parent_path();
  const fs::path installed = own / TARVONEL_PLUGIN_DIR_FROM_LIB;
  std::error_code ec;
  if (fs::exists(installed / "libtarvonel.so", ec)) return installed.string();
  return own.string();
}

// Runs f and turns any exception into the thread's last error, returning `failure` instead, so no
// C++ exception crosses the C interface.
template <class F>
auto Guarded(F f, decltype(f()) failure) -> decltype(f()) {
  try {
    return f();
  } catch (const tarvonel::Error& e) {
    Failed(e.Description());
  } catch (const std::exception& e) {
    Failed(e.what());
  } catch (...) {
    Failed({});
  }
  return failure;
}

}  // namespace

extern "C" {

const char* tarvonel_kit_version(void) { return TARVONEL_VERSION; }

const char* tarvonel_last_error(void) { return lastError.c_str(); }

tarvonel_default_platform* tarvonel_default_platform_create(const char* plugin_folder) {
  return Guarded(
      [&]() -> tarvonel_default_platform* {
        // The user interface is chosen as tarvonel chooses it by default
        // ("auto": Qt on a display, else the console); the rest are the
        // host's own defaults.
        tarvonel::host::HostOptions options;
        options.ui = tarvonel::host::ChooseUi("auto");
        // The progress line is the tarvonel command's; a host shows its own.
        options.quiet = true;
        // A given folder is made absolute and normalized, so "lib/../plug" becomes "<current
        // folder>/plug". A null or empty one falls back to the installed folder.
        options.pluginFolder = plugin_folder && *plugin_folder
                                   ? fs::absolute(plugin_folder).lexically_normal().string()
                                   : InstalledPluginFolder();
        if (options.pluginFolder.empty()) {
          Failed("cannot tell where the plug-in folder is");
          return nullptr;
        }
        return new tarvonel_default_platform(std::move(options));
      },
      nullptr);
}

void tarvonel_default_platform_destroy(tarvonel_default_platform* platform) {
  Guarded(
      [&] {
        // Deleting a null handle does nothing.
        delete platform;
        return 0;
      },
      0);
}

const tarvonel_platform* tarvonel_default_platform_get(const tarvonel_default_platform* platform) {
  if (!platform) return nullptr;
  // The pointer refers to a member of the handle, so it is valid only until
  // tarvonel_default_platform_destroy.
  return &const_cast<tarvonel_default_platform*>(platform)->host.platform();
}

const char* tarvonel_default_platform_plugin_path(const tarvonel_default_platform* platform) {
  // A null handle yields an empty string rather than a null pointer.
  return platform ? platform->pluginPath.c_str() : "";
}

int tarvonel_default_platform_shown_problem(const tarvonel_default_platform* platform) {
  return platform && platform->host.ShownProblem() ? 1 : 0;
}

tarvonel_variant* tarvonel_variant_create_empty(void) {
  return Guarded([] { return new tarvonel::Variant(); }, nullptr);
}

tarvonel_variant* tarvonel_variant_create_int32(int32_t value) {
  return Guarded([&] { return new tarvonel::Variant(value); }, nullptr);
}

tarvonel_variant* tarvonel_variant_create_string(const char* value) {
  return Guarded([&] { return new tarvonel::Variant(std::string(value ? value : "")); }, nullptr);
}

tarvonel_variant* tarvonel_variant_create_object(void) {
  return Guarded(
      [] { return new tarvonel::Variant(std::make_shared<tarvonel::PropertyBag>()); }, nullptr);
}

int tarvonel_variant_set_member(tarvonel_variant* object, const char* name,
                                const tarvonel_variant* value) {
  return Guarded(
      [&] {
        // Null arguments and variants that hold no object are refused, with the reason left in the
        // last error.
        if (!object || !name || !value || !object->IsObject()) {
          Failed("tarvonel_variant_set_member: not an object made by tarvonel_variant_create_object");
          return 0;
        }
        // The dynamic cast refuses objects that are not a PropertyBag, which is the kind
        // tarvonel_variant_create_object makes.
        auto bag = std::dynamic_pointer_cast<tarvonel::PropertyBag>(object->AsObject());
        if (!bag) {
          Failed("tarvonel_variant_set_member: not an object made by tarvonel_variant_create_object");
          return 0;
        }
        bag->Set(std::string(name), *value);
        return 1;
      },
      0);
}

// Not guarded; deleting a null variant does nothing.
void tarvonel_variant_destroy(tarvonel_variant* variant) { delete variant; }

}  // extern "C"
