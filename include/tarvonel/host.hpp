// The embedding kit for C++ hosts: owning wrappers over tarvonel/host.h.
//   tarvonel::DefaultPlatform platform;          // the one call
//   tarvonel_solucao* s = create(platform.get());
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "tarvonel/host.h"

namespace tarvonel {

// The default Linux platform; raises std::runtime_error when it cannot be built.
class DefaultPlatform {
 public:
  // `pluginFolder` empty: the installed plug-in folder.
  explicit DefaultPlatform(const std::string& pluginFolder = {})
      : p_(tarvonel_default_platform_create(pluginFolder.empty() ? nullptr : pluginFolder.c_str())) {
    if (!p_) throw std::runtime_error(tarvonel_last_error());
  }
  const tarvonel_platform* get() const { return tarvonel_default_platform_get(p_.get()); }
  std::string pluginPath() const { return tarvonel_default_platform_plugin_path(p_.get()); }
  bool shownProblem() const { return tarvonel_default_platform_shown_problem(p_.get()) != 0; }

 private:
  struct Release {
    void operator()(tarvonel_default_platform* p) const { tarvonel_default_platform_destroy(p); }
  };
  std::unique_ptr<tarvonel_default_platform, Release> p_;
};

// An owned value for the entry points.
struct VariantRelease {
  void operator()(tarvonel_variant* v) const { tarvonel_variant_destroy(v); }
};
using VariantHandle = std::unique_ptr<tarvonel_variant, VariantRelease>;

inline VariantHandle MakeVariant() { return VariantHandle(tarvonel_variant_create_empty()); }
inline VariantHandle MakeVariant(int32_t value) {
  return VariantHandle(tarvonel_variant_create_int32(value));
}
inline VariantHandle MakeVariant(const std::string& value) {
  return VariantHandle(tarvonel_variant_create_string(value.c_str()));
}
inline VariantHandle MakeObject() { return VariantHandle(tarvonel_variant_create_object()); }

}  // namespace tarvonel
