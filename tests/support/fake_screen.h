// Screen metrics set by the test: 800 x 600 pixels at 15 twips per pixel
// unless changed.
#pragma once

#include "platform/screen.h"

namespace tarvonel::testing {

class FakeScreenMetrics : public ScreenMetrics {
 public:
  double Width() override { return width; }
  double Height() override { return height; }
  double TwipsPerPixelX() override { return twipsPerPixelX; }
  double TwipsPerPixelY() override { return twipsPerPixelY; }

  double width = 800 * 15;
  double height = 600 * 15;
  double twipsPerPixelX = 15;
  double twipsPerPixelY = 15;
};

}  // namespace tarvonel::testing
