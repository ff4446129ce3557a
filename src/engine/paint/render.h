// Painting laid-out pages with cairo: PDF (fonts embedded and subset, text
// that extracts as the printed text), PNG page images, the PDF of a CUPS job
// and the viewers' page images all come from one painter. Text is set as
// ShapeText sets it, the same shaping that measured it for the layout.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/layout/font_metrics.h"
#include "engine/layout/layout.h"
#include "engine/paint/text_shaping.h"

namespace tarvonel::engine {

namespace err {
// A drawing failed (an image cairo cannot hold, for one): the job fails
// naming the page and the object, rather than leave a shorter document.
inline constexpr int32_t kDrawingFailed = 20520;
}

// Paints page `page` of `doc` on white paper into 32-bit premultiplied ARGB
// pixels (cairo's ARGB32, Qt's Format_ARGB32_Premultiplied) of `width` x
// `height`, `stride` bytes a row, at `pixelsPerTwip` from the page's
// top-left corner.
void PaintPageImage(const Document& doc, size_t page, double pixelsPerTwip, unsigned char* pixels, int width,
                    int height, int stride);

// The painters below raise kDrawingFailed when cairo fails to draw.
// The document as PDF bytes; `copies` repeats it, collated or page by page.
std::string RenderPdf(const Document& doc, int copies = 1, bool collate = true);
// One page as a PNG image at `dpi`.
std::string RenderPng(const Document& doc, size_t page, int dpi);
// Prints on a CUPS queue (the PDF of RenderPdf, with copies, collation and
// the page size as job options); answers CUPS's job number; raises when the
// queue is unknown or refuses.
int PrintOnCups(const Document& doc, const std::string& queue, int copies, bool collate);

// Writes `bytes` to `path` whole or not at all (a temporary file beside it,
// then a rename), through symbolic links and keeping the mode of a replaced
// file. Raises error 75 when it cannot, a read-only target among the causes.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace tarvonel::engine
