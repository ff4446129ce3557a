// Images that reports print (PNG, JPEG, SVG), decoded without any painter:
// PNG and JPEG into premultiplied ARGB32 pixels (cairo's CAIRO_FORMAT_ARGB32,
// Qt's Format_ARGB32_Premultiplied), SVG kept as its text and drawn as
// vectors where it prints. librsvg is loaded only when a template has an SVG,
// so the runtime starts without it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvonel::engine {

namespace err {
inline constexpr int32_t kInvalidImage = 20510;  // an image column holds no usable image
}

enum class ImageFormat { Png, Jpeg, Svg };

struct Image {
  ImageFormat format = ImageFormat::Png;
  // Pixels of PNG and JPEG; an SVG's own size, which gives its proportions.
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // PNG, JPEG: rows top to bottom, width * height
  std::string svg;               // SVG: the document
  // Of the encoded bytes: the same picture, from two objects or two files,
  // is stored once in a PDF.
  uint64_t digest = 0;
};

// Why an image cannot be used; the text is the user's (Portuguese), without
// saying where the image came from.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest image accepted, in pixels, and the largest file or value, in
// bytes: a bigger one is refused rather than exhausting memory.
inline constexpr int64_t kMaxImagePixels = 40'000'000;
inline constexpr size_t kMaxImageBytes = 64u << 20;
// The longest side of a PNG or JPEG, in pixels: the most cairo paints. An
// SVG's own size is scaled down to it, proportions kept.
inline constexpr int kMaxImageSide = 32767;

// Decodes `bytes`, the format told by its first bytes. Raises ImageError for
// an unknown format, corrupt data or an image too large. An SVG is checked
// (parsed once with librsvg) and its size read.
std::shared_ptr<const Image> DecodeImage(std::string_view bytes);

// Reads and decodes the file at `path`. Raises ImageError when it is missing,
// is not a regular file, or cannot be decoded.
std::shared_ptr<const Image> LoadImageFile(const std::string& path);

// Draws an SVG image as vectors on a cairo context (a `cairo_t*`, kept
// opaque here so that this file needs no cairo), fitted into the rectangle
// at `x, y` of `width` x `height` in the context's units. Raises ImageError
// when librsvg cannot draw it.
void DrawSvg(const Image& image, void* cairoContext, double x, double y, double width, double height);

}  // namespace tarvonel::engine
