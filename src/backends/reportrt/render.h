// Painting laid-out pages with Qt's painter: PDF (fonts embedded), PNG page
// images and printing to a CUPS queue. Needs a Qt GUI application, which
// EnsureQtGui starts when the process has none.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "backends/reportrt/font_metrics.h"
#include "backends/reportrt/layout.h"

class QPainter;

namespace tarvonel::reportrt {

// Starts a Qt GUI application once per process when none runs (on the
// offscreen platform when there is no display). Error 429 when the process
// runs a Qt application without GUI support.
void EnsureQtGui();

// Text measured with the real fonts, as the painter will set them.
class QtFontMetrics : public FontMetrics {
 public:
  QtFontMetrics();
  ~QtFontMetrics() override;
  double Width(const FontStyle& font, std::string_view text) override;
  double Ascent(const FontStyle& font) override;
  double LineHeight(const FontStyle& font) override;

 private:
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

// Paints one page with `painter`, whose coordinates are twips from the
// page's top-left corner (scale the painter for the device).
void PaintPage(QPainter& painter, const Page& page);

// The document as PDF bytes; `copies` repeats it, collated or page by page.
std::string RenderPdf(const Document& doc, int copies = 1, bool collate = true);
// One page as a PNG image at `dpi`.
std::string RenderPng(const Document& doc, size_t page, int dpi);
// Prints on a CUPS queue (the PDF of RenderPdf, with copies, collation and
// the page size as job options); answers CUPS's job number; raises when the
// queue is unknown or refuses.
int PrintOnCups(const Document& doc, const std::string& queue, int copies, bool collate);

// Writes `bytes` to `path` whole or not at all (a temporary file beside it,
// then a rename). Raises error 75 when it cannot.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace tarvonel::reportrt
