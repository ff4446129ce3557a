#include "engine/paint/text_shaping.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"

namespace tarvonel::engine {

struct FontFace {
  hb_font_t* font = nullptr;
  cairo_font_face_t* cairo = nullptr;
  double upem = 1000;
  double ascender = 0, descender = 0, lineGap = 0;  // font units, descender below the baseline
  double shear = 0;  // slant drawn for an italic the font does not have

  bool Has(hb_codepoint_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font, c, &glyph) && glyph != 0;
  }
};

cairo_font_face_t* CairoFace(const FontFace& face) { return face.cairo; }
double SyntheticShear(const FontFace& face) { return face.shear; }
double EmTwips(const FontStyle& font) { return font.size * 20; }

namespace {

constexpr char kSource[] = "Tarvonel.Report";

// The faces of one font style: the face fontconfig matches and the fallback
// faces found so far for characters it lacks.
struct StyleFaces {
  const FontFace* primary = nullptr;
  FcPattern* request = nullptr;    // the style asked of fontconfig, kept for fallbacks
  FcFontSet* candidates = nullptr; // fontconfig's fonts for the style, best first (on first need)
  std::vector<const FontFace*> fallbacks;
  std::unordered_set<hb_codepoint_t> uncovered;  // in no installed font
};

// Every face the process has loaded. Faces live as long as the process: the
// painter and layouts keep pointers to them.
class FontCatalog {
 public:
  static FontCatalog& Shared() {
    static FontCatalog* catalog = new FontCatalog;  // kept to the end: faces outlive static objects' use
    return *catalog;
  }

  // The faces of `style`, loaded on first use.
  StyleFaces& For(const FontStyle& style) {
    std::lock_guard lock(mutex_);
    const std::string key = style.family + '\n' + (style.bold ? 'b' : '-') + (style.italic ? 'i' : '-');
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second;
    StyleFaces faces;
    faces.request = FcPatternCreate();
    FcPatternAddString(faces.request, FC_FAMILY, reinterpret_cast<const FcChar8*>(style.family.c_str()));
    FcPatternAddInteger(faces.request, FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(faces.request, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, faces.request, FcMatchPattern);
    FcDefaultSubstitute(faces.request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, faces.request, &result);
    faces.primary = match ? Load(match, style) : nullptr;
    if (match) FcPatternDestroy(match);
    if (!faces.primary) {
      FcPatternDestroy(faces.request);
      Raise(tarvonel::err::kCannotCreateObject, "Não há nenhum tipo de letra para \"" + style.family + "\"", kSource);
    }
    return styles_.emplace(key, faces).first->second;
  }

  // A face of `style` that has `c`, other than the style's own, or null
  // when no installed font has it.
  const FontFace* Fallback(StyleFaces& faces, const FontStyle& style, hb_codepoint_t c) {
    std::lock_guard lock(mutex_);
    for (const FontFace* f : faces.fallbacks)
      if (f->Has(c)) return f;
    if (faces.uncovered.count(c)) return nullptr;
    if (!faces.candidates) {
      FcResult result = FcResultNoMatch;
      faces.candidates = FcFontSort(nullptr, faces.request, FcTrue, nullptr, &result);
    }
    for (int i = 0; faces.candidates && i < faces.candidates->nfont; ++i) {
      FcPattern* font = faces.candidates->fonts[i];
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, c)) continue;
      FcPattern* prepared = FcFontRenderPrepare(nullptr, faces.request, font);
      const FontFace* face = prepared ? Load(prepared, style) : nullptr;
      if (prepared) FcPatternDestroy(prepared);
      if (face && face->Has(c)) {
        faces.fallbacks.push_back(face);
        return face;
      }
    }
    faces.uncovered.insert(c);
    return nullptr;
  }

 private:
  // The face of a matched pattern, drawn bold or slanted by cairo when the
  // style asks for it and the font has no such face.
  const FontFace* Load(FcPattern* match, const FontStyle& style) {
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // fontconfig's own synthesis rules mark a face to embolden or shear
    // (and then name its weight bold, its slant oblique).
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* shear = nullptr;
    const bool sheared = FcPatternGetMatrix(match, FC_MATRIX, 0, &shear) == FcResultMatch && shear->xy != 0;
    const bool emboldened = style.bold && (weight < FC_WEIGHT_DEMIBOLD || embolden);
    const bool slanted = style.italic && (slant == FC_SLANT_ROMAN || sheared);
    const std::string key = std::string(reinterpret_cast<const char*>(file)) + "\n" + std::to_string(index) +
                            (emboldened ? "b" : "") + (slanted ? "i" : "");
    auto it = faces_.find(key);
    if (it != faces_.end()) return &it->second;

    hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
    if (!blob) return nullptr;
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    FontFace face;
    face.upem = hb_face_get_upem(hbFace);
    // Unscaled: advances in font units, scaled to the size by the shaper,
    // so that no hinting or rounding separates the measure from the print.
    face.font = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face.font, &extents);
    face.ascender = extents.ascender;
    face.descender = -extents.descender;
    face.lineGap = extents.line_gap;

    // A FreeType face of its own for each drawing of a file: cairo shares
    // its font faces by FreeType face, and the synthesis flags are the
    // face's, so the plain drawing must not share with the bold one.
    FT_Face ftFace = nullptr;
    if (!library_ && FT_Init_FreeType(&library_)) library_ = nullptr;
    if (!library_ || FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &ftFace)) {
      hb_font_destroy(face.font);
      return nullptr;
    }
    face.cairo = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_DEFAULT);
    static const cairo_user_data_key_t kFtFace{};
    cairo_font_face_set_user_data(face.cairo, &kFtFace, ftFace,
                                  [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
    if (emboldened) cairo_ft_font_face_set_synthesize(face.cairo, CAIRO_FT_SYNTHESIZE_BOLD);
    // The slant goes into the font matrix rather than cairo's synthesis,
    // which PDF output would drop.
    face.shear = slanted ? 0.2 : 0;
    return &faces_.emplace(key, face).first->second;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::unordered_map<std::string, StyleFaces> styles_;
  std::map<std::string, FontFace> faces_;
};

// One character of UTF-8 text: its code point and byte range. Broken
// sequences stand as U+FFFD, one byte each.
struct Char {
  hb_codepoint_t code;
  size_t begin, end;
};

std::vector<Char> Decode(std::string_view s) {
  std::vector<Char> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    hb_codepoint_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      c = 0xFFFD;
      n = 1;
    }
    out.push_back({c, i, i + n});
    i += n;
  }
  return out;
}

// Characters that belong with whatever precedes them: marks, joiners,
// variation selectors, and spaces between words set in one fallback face.
bool FollowsPrevious(hb_codepoint_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
      return true;
    default:
      return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
  }
}

}  // namespace

ShapedText ShapeText(const FontStyle& font, std::string_view text) {
  FontCatalog& catalog = FontCatalog::Shared();
  StyleFaces& faces = catalog.For(font);
  ShapedText out;
  if (text.empty()) return out;

  // Runs of characters by the face that has them: the style's own face
  // wherever it can, a fallback face for what it lacks.
  std::vector<ShapedRun> runs;
  for (const Char& ch : Decode(text)) {
    const FontFace* face = faces.primary;
    if (ch.code < 0x20 || ch.code == 0x7F) {
      if (!runs.empty()) face = runs.back().face;  // printed blank in any face
    } else if (!runs.empty() && FollowsPrevious(ch.code) && runs.back().face->Has(ch.code)) {
      face = runs.back().face;
    } else if (!faces.primary->Has(ch.code)) {
      if (const FontFace* other = catalog.Fallback(faces, font, ch.code)) face = other;
    }
    if (runs.empty() || runs.back().face != face) {
      runs.push_back({});
      runs.back().face = face;
      runs.back().begin = ch.begin;
    }
    runs.back().end = ch.end;
  }

  hb_buffer_t* buffer = hb_buffer_create();
  const double em = EmTwips(font);
  double pen = 0;
  for (ShapedRun& run : runs) {
    hb_buffer_clear_contents(buffer);
    // The whole text goes in, so that shaping sees the context around the
    // run; clusters are byte offsets into the whole text.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.begin),
                       static_cast<int>(run.end - run.begin));
    hb_buffer_guess_segment_properties(buffer);
    run.rightToLeft = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
    hb_shape(run.face->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const double scale = em / run.face->upem;
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      hb_codepoint_t glyph = info[i].codepoint;
      double advance = pos[i].x_advance * scale;
      const auto c = static_cast<unsigned char>(text[info[i].cluster]);
      if (glyph == 0 && (c < 0x20 || c == 0x7F)) {
        // A control character from the data (a tab, a carriage return)
        // prints as blank, not as an empty box: a tab as a space, the rest
        // as nothing.
        hb_font_get_nominal_glyph(run.face->font, ' ', &glyph);
        advance = c == '\t' ? hb_font_get_glyph_h_advance(run.face->font, glyph) * scale : 0;
      }
      run.glyphs.push_back({glyph, pen + pos[i].x_offset * scale, -pos[i].y_offset * scale, info[i].cluster});
      pen += advance;
    }
  }
  hb_buffer_destroy(buffer);
  out.runs = std::move(runs);
  out.width = pen;
  return out;
}

double ShapedFontMetrics::Width(const FontStyle& font, std::string_view text) {
  constexpr size_t kMaxWidths = 100000;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!last_ || !(last_->font == font)) {
    last_ = nullptr;
    for (const auto& w : fonts_)
      if (w->font == font) last_ = w.get();
    if (!last_) {
      fonts_.push_back(std::make_unique<Widths>());
      fonts_.back()->font = font;
      last_ = fonts_.back().get();
    }
  }
  const auto found = last_->byText.find(std::string(text));
  if (found != last_->byText.end()) return found->second;
  const double width = ShapeText(font, text).width;
  if (last_->byText.size() >= kMaxWidths) last_->byText.clear();
  last_->byText.emplace(text, width);
  return width;
}

double ShapedFontMetrics::Ascent(const FontStyle& font) {
  const FontFace& f = *FontCatalog::Shared().For(font).primary;
  return f.ascender * EmTwips(font) / f.upem;
}

double ShapedFontMetrics::LineHeight(const FontStyle& font) {
  const FontFace& f = *FontCatalog::Shared().For(font).primary;
  return (f.ascender + f.descender + f.lineGap) * EmTwips(font) / f.upem;
}

}  // namespace tarvonel::engine
