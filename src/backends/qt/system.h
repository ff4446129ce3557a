// Screen metrics of the real screen and parenting of real windows.
#pragma once

#include "platform/screen.h"
#include "platform/window_manager.h"

namespace tarvonel::qt {

// The primary screen, in twips at its logical resolution (15 twips per
// pixel at 96 dots per inch).
class QtScreenMetrics : public ScreenMetrics {
 public:
  double Width() override;
  double Height() override;
  double TwipsPerPixelX() override;
  double TwipsPerPixelY() override;
};

// Window handles are the native ids of Qt windows. A child stays a window
// of its own, owned by its parent: above it, centred on it, and closed
// with it. A parent that is not one of ours becomes the transient parent.
class QtWindowManager : public WindowManager {
 public:
  int64_t SetParent(int64_t child, int64_t parent) override;
};

}  // namespace tarvonel::qt
