// Setting text with the real fonts: fontconfig finds the face for a font
// style, HarfBuzz shapes the text (kerning, ligatures), and characters the
// face lacks are shaped with a fallback face that has them. Layout measures
// and the painter draws from the same shaped glyphs, so what is measured is
// what prints.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/layout/font_metrics.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace tarvonel::engine {

// One font file's face, loaded once per process and kept for its lifetime.
struct FontFace;

struct ShapedGlyph {
  uint32_t index = 0;   // glyph id in the run's face
  double x = 0, y = 0;  // pen position in twips from the line's start, y down
  uint32_t cluster = 0; // byte offset in the text of the characters it draws
};

// Consecutive characters set in one face.
struct ShapedRun {
  const FontFace* face = nullptr;
  size_t begin = 0, end = 0;  // byte range of the text
  bool rightToLeft = false;
  std::vector<ShapedGlyph> glyphs;  // in visual order
};

struct ShapedText {
  std::vector<ShapedRun> runs;
  double width = 0;  // advance of the whole line, twips
};

// The cairo face of `face` (owned by the face), for painting its glyphs.
cairo_font_face_t* CairoFace(const FontFace& face);
// How far the painter slants the face's glyphs (x per unit of height) to
// draw an italic the font lacks; 0 for the face's own drawing.
double SyntheticShear(const FontFace& face);
// The em size of `font` in twips.
double EmTwips(const FontStyle& font);

// Shapes `text` (one line, UTF-8) set in `font`. Thread-safe; the faces are
// shared by the whole process.
ShapedText ShapeText(const FontStyle& font, std::string_view text);

// Text measured as ShapeText sets it. Widths already measured are kept (per
// font, up to 100 000 texts): a listing measures the same dates, amounts and
// captions again and again, and shaping costs far more than a lookup.
class ShapedFontMetrics : public FontMetrics {
 public:
  double Width(const FontStyle& font, std::string_view text) override;
  double Ascent(const FontStyle& font) override;
  double LineHeight(const FontStyle& font) override;

 private:
  struct Widths {
    FontStyle font;
    std::unordered_map<std::string, double> byText;
  };
  std::mutex mutex_;
  std::vector<std::unique_ptr<Widths>> fonts_;  // a report uses a few fonts
  Widths* last_ = nullptr;
};

}  // namespace tarvonel::engine
