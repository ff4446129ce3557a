// Measuring text for layout, in twips, with no display or printer involved.
#pragma once

#include <string_view>

#include "engine/template/template.h"

namespace tarvonel::engine {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  // Advance width of `text` set in `font`.
  virtual double Width(const FontStyle& font, std::string_view text) = 0;
  // Distance from the top of a line to its baseline.
  virtual double Ascent(const FontStyle& font) = 0;
  // Distance from one line's top to the next.
  virtual double LineHeight(const FontStyle& font) = 0;
};

// Every character 0.6 em wide, ascent 0.8 em, lines 1.2 em: predictable
// figures for layout tests.
class FixedFontMetrics : public FontMetrics {
 public:
  double Width(const FontStyle& font, std::string_view text) override;
  double Ascent(const FontStyle& font) override { return font.size * 20 * 0.8; }
  double LineHeight(const FontStyle& font) override { return font.size * 20 * 1.2; }
};

}  // namespace tarvonel::engine
