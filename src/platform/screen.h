// Screen metrics, for keeping restored windows on the screen.
#pragma once

namespace tarvonel {

class ScreenMetrics {
 public:
  virtual ~ScreenMetrics() = default;
  // Size of the screen in twips.
  virtual double Width() = 0;
  virtual double Height() = 0;
  // Twips per pixel across and down (15 at the usual 96 dots per inch).
  virtual double TwipsPerPixelX() = 0;
  virtual double TwipsPerPixelY() = 0;
};

}  // namespace tarvonel
