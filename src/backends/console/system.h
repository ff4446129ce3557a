// Screen metrics and window parenting on a console.
#pragma once

#include <cstdint>

#include "platform/screen.h"
#include "platform/window_manager.h"

namespace tarvonel::console {

// A terminal has no pixels: windows are kept on a nominal 1024 x 768 screen
// at 15 twips per pixel.
class ConsoleScreenMetrics : public ScreenMetrics {
 public:
  static constexpr double kPixelsAcross = 1024;
  static constexpr double kPixelsDown = 768;
  static constexpr double kTwipsPerPixel = 15;
  double Width() override { return kPixelsAcross * kTwipsPerPixel; }
  double Height() override { return kPixelsDown * kTwipsPerPixel; }
  double TwipsPerPixelX() override { return kTwipsPerPixel; }
  double TwipsPerPixelY() override { return kTwipsPerPixel; }
};

// A console has no native windows: there is nothing to parent, and no
// previous parent.
class ConsoleWindowManager : public WindowManager {
 public:
  int64_t SetParent(int64_t, int64_t) override { return 0; }
};

}  // namespace tarvonel::console
