// Window geometry is kept in twips (1/1440 inch).
#pragma once

namespace tarvonel {

inline constexpr int kTwipsPerInch = 1440;
// At the usual 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips, int twipsPerPixel = kTwipsPerPixel) {
  return twipsPerPixel > 0 ? twips / twipsPerPixel : twips;
}
constexpr int PixelsToTwips(int pixels, int twipsPerPixel = kTwipsPerPixel) {
  return pixels * twipsPerPixel;
}
// Twips to PDF/PostScript points (1/72 inch).
constexpr double TwipsToPoints(double twips) { return twips / 20.0; }

}  // namespace tarvonel
