#include "engine/paint/render.h"
#include "core/system_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/paint/barcode.h"
#include "core/file_replacement.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

constexpr char kSource[] = "Tarvonel.Report";

// Clusters in text order that tie a run's glyphs to its characters: glyphs
// sharing a cluster value form one, its bytes run to the next cluster's
// start. Right-to-left runs list their glyphs backwards.
std::vector<cairo_text_cluster_t> Clusters(const ShapedRun& run) {
  std::vector<cairo_text_cluster_t> clusters;
  std::vector<size_t> starts;
  const size_t n = run.glyphs.size();
  for (size_t k = 0; k < n; ++k) {
    const ShapedGlyph& g = run.glyphs[run.rightToLeft ? n - 1 - k : k];
    if (!starts.empty() && starts.back() == g.cluster) {
      ++clusters.back().num_glyphs;
      continue;
    }
    starts.push_back(g.cluster);
    clusters.push_back({0, 1});
  }
  bool ordered = !starts.empty() && starts.front() >= run.begin && starts.back() < run.end;
  for (size_t k = 1; ordered && k < starts.size(); ++k) ordered = starts[k] > starts[k - 1];
  if (!ordered) return {{static_cast<int>(run.end - run.begin), static_cast<int>(n)}};  // one for all
  starts.front() = run.begin;
  for (size_t k = 0; k < starts.size(); ++k)
    clusters[k].num_bytes = static_cast<int>((k + 1 < starts.size() ? starts[k + 1] : run.end) - starts[k]);
  return clusters;
}

// One shaped run. A PDF gets the glyphs with their clusters, so it keeps
// the text behind every glyph (a ligature's glyph extracts as its letters).
void ShowRun(cairo_t* cr, const TextItem& t, const ShapedRun& run) {
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(run.glyphs.size());
  for (const ShapedGlyph& g : run.glyphs) glyphs.push_back({g.index, t.x + g.x, t.baseline + g.y});
  cairo_set_font_face(cr, CairoFace(*run.face));
  const double em = EmTwips(t.font);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, em, 0, -SyntheticShear(*run.face) * em, em, 0, 0);
  cairo_set_font_matrix(cr, &matrix);
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
    // On pixels cairo puts each glyph on a whole pixel, which leaves uneven
    // gaps in small text; outlines land where the layout put them.
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_fill(cr);
    return;
  }
  // Text that is not UTF-8 would put the context in error: its glyphs print,
  // without the text behind them.
  if (!text::IsValidUtf8(std::string_view(t.text).substr(run.begin, run.end - run.begin))) {
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    return;
  }
  const std::vector<cairo_text_cluster_t> clusters = Clusters(run);
  cairo_show_text_glyphs(cr, t.text.data() + run.begin, static_cast<int>(run.end - run.begin), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                         run.rightToLeft ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t{});
}

// A line of width 0 is as thin as the device draws: one pixel on an image,
// a quarter point in a PDF.
double LineWidth(cairo_t* cr, double width) {
  if (width > 0) return width;
  if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) return 5;
  double dx = 1, dy = 0;
  cairo_device_to_user_distance(cr, &dx, &dy);
  return std::hypot(dx, dy);
}

// An image fitted into its place: an SVG as vectors, PNG and JPEG pixels
// scaled smoothly. The same picture carries the same id wherever it prints
// (every page, several objects), so that a PDF stores it once.
void PaintImage(cairo_t* cr, const ImageItem& item) {
  // A box of no area shows nothing, and a scale of 0 would stop all drawing.
  if (!item.image || !(item.width > 0) || !(item.height > 0) || !std::isfinite(item.width) ||
      !std::isfinite(item.height))
    return;
  const Image& image = *item.image;
  cairo_save(cr);
  if (image.format == ImageFormat::Svg) {
    try {
      DrawSvg(image, cr, item.x, item.y, item.width, item.height);
    } catch (const ImageError& e) {
      cairo_restore(cr);
      Raise(err::kInvalidImage, e.what(), kSource);
    }
    cairo_restore(cr);
    return;
  }
  cairo_surface_t* pixels = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
      image.width, image.height, image.width * 4);
  const std::string id = "tarvonel-image-" + std::to_string(image.digest) + "-" + std::to_string(image.width) + "x" +
                         std::to_string(image.height);
  auto* idBytes = static_cast<unsigned char*>(std::malloc(id.size()));
  if (idBytes) {
    std::memcpy(idBytes, id.data(), id.size());
    cairo_surface_set_mime_data(pixels, CAIRO_MIME_TYPE_UNIQUE_ID, idBytes, id.size(), std::free, idBytes);
  }
  cairo_translate(cr, item.x, item.y);
  cairo_scale(cr, item.width / image.width, item.height / image.height);
  cairo_set_source_surface(cr, pixels, 0, 0);
  // No padded edges: cairo's PDF writer would store a padded copy per page.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, image.width, image.height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(pixels);
}

// A barcode in a PDF as one image mask of its modules, one bit each: the
// same bars as rectangles would draw (they lie on whole modules), but a
// few bytes where each rectangle costs a line of numbers in the page
// stream; a sheet of 1000 labels is written in about half the time.
// Answers false, having drawn nothing, when the bars are not on a grid of
// whole modules (an EAN's longer guard bars, for one).
bool PaintBarcodeMask(cairo_t* cr, const BarcodeItem& c) {
  if (c.module <= 0 || c.bars.empty()) return false;
  double left = c.bars.front().x, top = c.bars.front().y, right = left, bottom = top;
  for (const Rect& r : c.bars) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  // Columns are modules; rows are modules too, stretched to the bars' exact
  // height. Every edge must fall on a column or row, else rectangles it is.
  const double m = c.module;
  const int columns = static_cast<int>(std::lround((right - left) / m));
  const int rows = std::max(1, static_cast<int>(std::lround((bottom - top) / m)));
  if (columns <= 0 || columns > 4096 || rows > 4096) return false;
  const double mx = (right - left) / columns, my = (bottom - top) / rows;
  const auto onGrid = [](double v, double step) { return std::fabs(v / step - std::round(v / step)) < 0.01; };
  for (const Rect& r : c.bars)
    if (!onGrid(r.x - left, mx) || !onGrid(r.x + r.width - left, mx) || !onGrid(r.y - top, my) ||
        !onGrid(r.y + r.height - top, my))
      return false;
  const auto column = [&](double v) { return static_cast<int>(std::lround((v - left) / mx)); };
  const auto row = [&](double v) { return static_cast<int>(std::lround((v - top) / my)); };
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A1, columns, rows);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const bool lsbFirst = [] {
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 1;
  }();
  for (const Rect& r : c.bars) {
    const int x0 = column(r.x), x1 = std::min(columns, column(r.x + r.width));
    const int y0 = row(r.y), y1 = std::min(rows, row(r.y + r.height));
    for (int y = std::max(0, y0); y < y1; ++y)
      for (int x = std::max(0, x0); x < x1; ++x) {
        // A1 pixels fill 32-bit words from their low bit on little-endian machines.
        const int bit = lsbFirst ? x % 8 : 7 - x % 8;
        data[y * stride + x / 8] |= static_cast<unsigned char>(1u << bit);
      }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_translate(cr, c.x + left, c.y + top);
  cairo_scale(cr, mx, my);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

// One item of a page.
void PaintItem(cairo_t* cr, const PageItem& item) {
  if (const auto* t = std::get_if<TextItem>(&item)) {
    // Text in its colour; lines, boxes and bars stay black.
    cairo_set_source_rgb(cr, ((t->color >> 16) & 0xFF) / 255.0, ((t->color >> 8) & 0xFF) / 255.0,
                         (t->color & 0xFF) / 255.0);
    for (const ShapedRun& run : ShapeText(t->font, t->text).runs)
      if (!run.glyphs.empty()) ShowRun(cr, *t, run);
    cairo_set_source_rgb(cr, 0, 0, 0);
  } else if (const auto* l = std::get_if<LineItem>(&item)) {
    cairo_set_line_width(cr, LineWidth(cr, l->width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, l->x1, l->y1);
    cairo_line_to(cr, l->x2, l->y2);
    cairo_stroke(cr);
  } else if (const auto* b = std::get_if<BoxItem>(&item)) {
    cairo_set_line_width(cr, LineWidth(cr, b->lineWidth));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    if (b->ellipse) {
      cairo_save(cr);
      cairo_translate(cr, b->x + b->width / 2, b->y + b->height / 2);
      cairo_scale(cr, b->width / 2, b->height / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);  // the stroke keeps its width all round
    } else if (b->cornerRadius > 0) {
      const double r = b->cornerRadius, x = b->x, y = b->y, w = b->width, h = b->height;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
      cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
    } else {
      cairo_rectangle(cr, b->x, b->y, b->width, b->height);
    }
    cairo_stroke(cr);
  } else if (const auto* c = std::get_if<BarcodeItem>(&item)) {
    if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF && PaintBarcodeMask(cr, *c)) return;
    for (const Rect& r : c->bars) cairo_rectangle(cr, c->x + r.x, c->y + r.y, r.width, r.height);
    cairo_fill(cr);
  } else if (const auto* im = std::get_if<ImageItem>(&item)) {
    PaintImage(cr, *im);
  }
}

// What a page item is, in the user's words, for the message of a drawing
// that failed: its kind, what it shows and where it stands.
std::string Described(const PageItem& item) {
  const auto at = [](double x, double y) {
    return " em x = " + std::to_string(std::lround(x)) + ", y = " + std::to_string(std::lround(y)) + " twips";
  };
  if (const auto* t = std::get_if<TextItem>(&item)) {
    const std::string whole = text::IsValidUtf8(t->text) ? t->text : text::FromCp1252(t->text);
    const std::string shown = text::Left(whole, 40);
    return "o texto \"" + shown + (shown.size() < whole.size() ? "...\"" : "\"") + at(t->x, t->y);
  }
  if (const auto* l = std::get_if<LineItem>(&item)) return "a linha" + at(l->x1, l->y1);
  if (const auto* b = std::get_if<BoxItem>(&item)) return "a caixa" + at(b->x, b->y);
  if (const auto* c = std::get_if<BarcodeItem>(&item))
    return std::string("o código de barras ") + SymbologyName(c->symbology) + " \"" + text::Left(c->data, 40) + "\"" +
           at(c->x, c->y);
  const auto& im = std::get<ImageItem>(item);
  std::string size = im.image ? " de " + std::to_string(im.image->width) + " x " + std::to_string(im.image->height) +
                                    " pontos"
                              : std::string();
  return "a imagem" + size + at(im.x, im.y);
}

// A context or surface that failed stops every later drawing without a
// word, which would leave a shorter or blank document: the job fails
// instead, naming the page and the object.
[[noreturn]] void DrawingFailed(cairo_status_t status, size_t page, const std::string& what) {
  Raise(err::kDrawingFailed,
        "Não foi possível desenhar " + (what.empty() ? std::string() : what + ", ") + "na página " +
            std::to_string(page + 1) + ": " + cairo_status_to_string(status),
        kSource);
}

void Check(cairo_t* cr, size_t page, const std::string& what = {}) {
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(cairo_get_target(cr));
  if (status != CAIRO_STATUS_SUCCESS) DrawingFailed(status, page, what);
}

// Paints page number `index` (from 0), `page`, with `cr`, whose user space
// is twips from the page's top-left corner; raises kDrawingFailed when a
// drawing fails.
void PaintPage(cairo_t* cr, const Page& page, size_t index) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Glyphs where the layout put them: outlines as designed, no snapping.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Check(cr, index);
  for (const PageItem& item : page.items) {
    PaintItem(cr, item);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) Check(cr, index, Described(item));
  }
  Check(cr, index);
}

// Page order of `copies` copies.
std::vector<size_t> PageOrder(size_t pages, int copies, bool collate) {
  std::vector<size_t> order;
  copies = std::max(1, copies);
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (size_t p = 0; p < pages; ++p) order.push_back(p);
  } else {
    for (size_t p = 0; p < pages; ++p)
      for (int c = 0; c < copies; ++c) order.push_back(p);
  }
  return order;
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Page `index` of `doc` painted white and then with its items, into an
// image surface.
void PaintImage(cairo_surface_t* surface, const Document& doc, size_t index, double pixelsPerTwip) {
  Context cr(cairo_create(surface), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), pixelsPerTwip, pixelsPerTwip);
  PaintPage(cr.get(), doc.pages[index], index);
  cairo_surface_flush(surface);
  Check(cr.get(), index);
}

}  // namespace

void PaintPageImage(const Document& doc, size_t page, double pixelsPerTwip, unsigned char* pixels, int width,
                    int height, int stride) {
  if (page >= doc.pages.size()) Raise(tarvonel::err::kSubscriptOutOfRange, kSource);
  Surface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride),
                  cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    DrawingFailed(cairo_surface_status(surface.get()), page, {});
  PaintImage(surface.get(), doc, page, pixelsPerTwip);
}

std::string RenderPdf(const Document& doc, int copies, bool collate) {
  std::string bytes;
  Surface surface(cairo_pdf_surface_create_for_stream(AppendTo, &bytes, doc.size.width / 20.0, doc.size.height / 20.0),
                  cairo_surface_destroy);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tarvonel");
  Context cr(cairo_create(surface.get()), cairo_destroy);
  cairo_scale(cr.get(), 1 / 20.0, 1 / 20.0);  // points to twips
  for (size_t p : PageOrder(doc.pages.size(), copies, collate)) {
    cairo_save(cr.get());
    // The paper first: cairo's PDF surface adds every drawing's extents to a
    // region of the page before writing it, and a page-sized first drawing
    // makes each addition a containment test instead of a growing union.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    PaintPage(cr.get(), doc.pages[p], p);
    cairo_restore(cr.get());
    cairo_show_page(cr.get());
    Check(cr.get(), p);
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS)
    Raise(err::kDrawingFailed, std::string("Não foi possível gerar o PDF: ") + cairo_status_to_string(status),
          kSource);
  return bytes;
}

std::string RenderPng(const Document& doc, size_t page, int dpi) {
  if (page >= doc.pages.size()) Raise(tarvonel::err::kSubscriptOutOfRange, kSource);
  const double scale = dpi / 1440.0;
  Surface surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, static_cast<int>(std::lround(doc.size.width * scale))),
                                 std::max(1, static_cast<int>(std::lround(doc.size.height * scale)))),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    DrawingFailed(cairo_surface_status(surface.get()), page, {});
  PaintImage(surface.get(), doc, page, scale);
  std::string bytes;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), AppendTo, &bytes);
  if (status != CAIRO_STATUS_SUCCESS)
    Raise(tarvonel::err::kPathFileAccess, std::string("Não foi possível gerar a imagem da página: ") +
          cairo_status_to_string(status), kSource);
  return bytes;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  try {
    system::ReplaceFile(path, bytes);
  } catch (const system::ReplaceError& e) {
    Raise(tarvonel::err::kPathFileAccess, "Não foi possível escrever " + path + ": " + e.what(), kSource);
  }
}

}  // namespace tarvonel::engine
