// Parenting of the plug-in's windows onto the host's window.
#pragma once

#include <cstdint>

namespace tarvonel {

class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // Makes `child` a child window of `parent` (both window handles). The
  // answer is the previous parent, 0 when none or on failure; callers may
  // ignore it.
  virtual int64_t SetParent(int64_t child, int64_t parent) = 0;
};

}  // namespace tarvonel
