// Image bytes (PNG, JPEG, SVG or anything) through the decoder with the limits
// the runtime uses: it decodes or refuses with the image error. What decodes
// has a size within the limits and is painted, fitted into a box of a shape
// the input chooses (no area, a hair's breadth, a whole page), on a page
// image and in a PDF: the painting never fails, so no document comes out cut.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/paint/image.h"
#include "engine/layout/layout.h"
#include "engine/paint/render.h"
#include "core/error.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::engine;
using namespace tarvonel::fuzz;

namespace {

struct Box {
  double width, height;
};
// Boxes of a 4 x 2 inch page, in twips.
constexpr Box kBoxes[] = {{2880, 1440}, {0, 500}, {500, 0}, {5760, 0.25}, {0.01, 2880}, {1e-9, 1e-9}, {5760, 2880}};

// The image fitted into `box` with its proportions, centred, as the layout
// fits image objects.
ImageItem Fitted(const std::shared_ptr<const Image>& image, Box box) {
  const double scale = std::min(box.width / image->width, box.height / image->height);
  const double w = image->width * scale, h = image->height * scale;
  return ImageItem{(box.width - w) / 2, (box.height - h) / 2, w, h, image};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Box box = kBoxes[in.Below(std::size(kBoxes))];
  const std::string bytes = in.Rest();
  std::shared_ptr<const Image> image;
  try {
    image = DecodeImage(bytes);
  } catch (const ImageError&) {
    return 0;
  }
  Check(image->width > 0 && image->height > 0 && image->width <= kMaxImageSide && image->height <= kMaxImageSide,
        "a decoded image has a size within the limits",
        std::to_string(image->width) + " x " + std::to_string(image->height));
  if (image->format != ImageFormat::Svg)
    Check(static_cast<int64_t>(image->pixels.size()) == static_cast<int64_t>(image->width) * image->height &&
              static_cast<int64_t>(image->pixels.size()) <= kMaxImagePixels,
          "pixels for every point of the image");

  Document doc;
  doc.size = {5760, 2880};
  doc.pages.push_back(Page{{Fitted(image, box)}});
  doc.pages.push_back(Page{{}});
  try {
    const std::string png = RenderPng(doc, 0, 36);
    Check(png.compare(0, 4, "\x89PNG") == 0, "a page image is a PNG");
    const std::string pdf = RenderPdf(doc);
    Check(pdf.compare(0, 5, "%PDF-") == 0, "a document is a PDF");
  } catch (const Error& e) {
    // An SVG that parses may still fail to draw: librsvg says why.
    Check(image->format == ImageFormat::Svg && e.Number() == engine::err::kInvalidImage, "an image that decodes paints",
          std::to_string(e.Number()) + " " + e.Description());
  }
  return 0;
}
