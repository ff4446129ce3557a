// A barcode object: symbology, value, human-readable text, the box and where
// it starts on the page, all from the input. The value encodes or is refused
// with the barcode error; a symbol's bars lie inside its box, on whole
// modules, and paint on a page image and in a PDF (as the PDF's image mask).
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/paint/barcode.h"
#include "engine/layout/layout.h"
#include "engine/paint/render.h"
#include "core/error.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::engine;
using namespace tarvonel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Symbology symbology = Symbologies()[in.Below(Symbologies().size())].symbology;
  // Boxes up to 2.5 x 1.25 inches, in hundredths of a twip; any place on the page.
  const double width = in.Raw<uint32_t>() % 360'001 / 100.0;
  const double height = in.Raw<uint32_t>() % 180'001 / 100.0;
  const double boxX = in.Below(60'000) / 100.0, boxY = in.Below(60'000) / 100.0;
  const bool humanReadable = in.Byte() & 1;
  const std::string value = in.Rest();

  BarcodeSymbol symbol;
  try {
    symbol = EncodeBarcode(symbology, value, width, height, humanReadable, boxX);
  } catch (const Error& e) {
    Check(e.Number() == engine::err::kInvalidBarcode, "a value that cannot be encoded is the barcode error",
          std::to_string(e.Number()) + " " + e.Description());
    return 0;
  }
  const std::string where = std::string(SymbologyName(symbology)) + " " + Shown(value) + " in " +
                            std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(boxX);
  if (!symbol.bars.empty()) Check(symbol.module > 0 && std::isfinite(symbol.module), "a symbol has modules", where);
  for (const Rect& r : symbol.bars) {
    Check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
              r.width > 0 && r.height >= 0,
          "bars are real rectangles", where);
    const double slack = 1e-6 * std::max(1.0, width);
    Check(r.x >= -slack && r.x + r.width <= width + slack && r.y >= -slack && r.y + r.height <= height + slack,
          "bars lie inside the box", where + ": bar at " + std::to_string(r.x) + " + " + std::to_string(r.width));
    const double modules = r.width / symbol.module;
    Check(std::fabs(modules - std::round(modules)) < 1e-6, "bars are whole modules wide", where);
  }
  for (const BarcodeCaption& c : symbol.captions)
    Check(std::isfinite(c.x) && std::isfinite(c.baseline) && std::isfinite(c.size) && c.size >= 0,
          "captions have a place and a size", where);

  Document doc;
  doc.size = {4320, 2880};
  BarcodeItem item;
  item.x = boxX;
  item.y = boxY;
  item.width = width;
  item.height = height;
  item.symbology = symbology;
  item.data = value;
  item.bars = symbol.bars;
  item.module = symbol.module;
  doc.pages.push_back(Page{{item}});
  const std::string png = RenderPng(doc, 0, 72);
  Check(png.compare(0, 4, "\x89PNG") == 0, "a page image is a PNG", where);
  const std::string pdf = RenderPdf(doc);
  Check(pdf.compare(0, 5, "%PDF-") == 0, "a document is a PDF", where);
  return 0;
}
