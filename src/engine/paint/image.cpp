/*
 * Turns image bytes into the shared Image. PNG is decoded with libpng's simplified API and JPEG
 * with libjpeg, both into premultiplied ARGB32 words; an SVG is only checked to parse with
 * librsvg, opened at run time, and kept as text with a size. DecodeImage picks the decoder from
 * the leading bytes and then stamps an FNV-1a digest of the encoded bytes. LoadImageFile reads a
 * regular file and hands its bytes to DecodeImage. DecodeSvg and DrawSvg share one process-wide
 * table of librsvg entry points, and size limits are checked before any pixel buffer is allocated.
 */
#include "engine/paint/image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <mutex>

#include "core/system_reason.h"

namespace tarvonel::engine {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The tests run in order: empty, then each side, then area. Once both sides are at most 32767 the
// int64 product cannot overflow. A 40000 x 1000 image fails the side test even though its area is
// exactly the 40-million limit.
void CheckSize(int64_t width, int64_t height, const char* format) {
  if (width <= 0 || height <= 0)
    throw ImageError(std::string("imagem ") + format + " inválida: sem largura ou altura");
  if (width > kMaxImageSide || height > kMaxImageSide)
    throw ImageError(std::string("imagem ") + format + " demasiado comprida (" + std::to_string(width) + " x " +
                     std::to_string(height) + " pontos; o máximo é " + std::to_string(kMaxImageSide) +
                     " pontos de lado)");
  if (width * height > kMaxImagePixels)
    throw ImageError(std::string("imagem ") + format + " demasiado grande (" + std::to_string(width) + " x " +
                     std::to_string(height) + " pontos; o máximo é " +
                     std::to_string(kMaxImagePixels / 1'000'000) + " milhões de pontos)");
}

// Scales each colour channel by alpha, rounding to nearest. For a=128 and c=255: (32640+127)/255 =
// 128. Opaque words come back unchanged, and a=0 gives an all-zero word.
uint32_t Premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(argb >> 16 & 0xFF) << 16 | mul(argb >> 8 & 0xFF) << 8 | mul(argb & 0xFF);
}

// ---------------------------------------------------------------- PNG

std::shared_ptr<Image> DecodePng(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw ImageError(std::string("imagem PNG inválida: ") + png.message);
  // Releases libpng's read state on every path after begin_read succeeded, including the throws
  // from CheckSize and finish_read.
  struct Free {
    png_image* p;
    ~Free() { png_image_free(p); }
  } free{&png};
  CheckSize(png.width, png.height, "PNG");
  // Bytes B, G, R, A are one ARGB32 word on a little-endian machine.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  png.format = PNG_FORMAT_BGRA;
#else
  png.format = PNG_FORMAT_ARGB;
#endif
  auto image = std::make_shared<Image>();
  image->format = ImageFormat::Png;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.resize(static_cast<size_t>(png.width) * png.height);
  // The row stride is width*4 bytes, which fits png_int_32 because CheckSize capped the width at
  // 32767.
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr))
    throw ImageError(std::string("imagem PNG inválida: ") + png.message);
  // The 8-bit formats of the simplified API give straight alpha, but the ARGB32 layout used here
  // wants premultiplied alpha.
  for (uint32_t& px : image->pixels) px = Premultiplied(px);
  return image;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  // mgr must stay the first member: libjpeg's err pointer addresses mgr, and JpegFail and
  // JpegProgress cast that pointer back to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return, so control goes back to the setjmp in ReadJpeg, carrying
// the formatted text.
[[noreturn]] void JpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// A warning means damaged data (a cut file comes out half grey): refused too.
void JpegMessage(j_common_ptr c, int level) {
  // Level -1 is a warning. Levels 0 and above are trace messages and are ignored.
  if (level < 0) JpegFail(c);
}

// A progressive JPEG is decoded once per scan over the whole picture, so a
// small file of hundreds of scans takes many seconds though its pixels are
// within bounds. Encoders write about ten; libjpeg-turbo's tools stop such
// files the same way.
constexpr int kMaxJpegScans = 100;

// The progress hook is shared with compressors, hence the is_decompressor test. The 101st scan
// aborts the read through the same jump as an error.
void JpegProgress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* e = reinterpret_cast<JpegError*>(c->err);
  std::snprintf(e->message, sizeof e->message, "tem mais de %d varrimentos (scans), o que levaria demasiado tempo a ler",
                kMaxJpegScans);
  std::longjmp(e->jump, 1);
}

// In plain C style: nothing between setjmp and longjmp owns resources but
// `cinfo`, which the failure path destroys. `pixels` lives in the caller.
bool ReadJpeg(std::string_view bytes, Image& out, char* message, size_t messageSize) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegMessage;
  err.message[0] = '\0';
  // A nonzero return means JpegFail or JpegProgress jumped here. `out` may then hold part of the
  // pixels, but the caller throws anyway.
  if (setjmp(err.jump)) {
    std::snprintf(message, messageSize, "%s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The dimensions are unsigned 32-bit, so the product is taken in 64 bits. On failure the header
  // size is left in `out` and the text "size" tells DecodeJpeg to build the user's message with
  // CheckSize.
  const int64_t pixels = static_cast<int64_t>(cinfo.image_width) * cinfo.image_height;
  if (pixels <= 0 || pixels > kMaxImagePixels || static_cast<int64_t>(cinfo.image_width) > kMaxImageSide ||
      static_cast<int64_t>(cinfo.image_height) > kMaxImageSide) {
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(message, messageSize, "size");
    return false;
  }
  // libjpeg converts YCCK to CMYK. Every other colour space goes straight to BGRA with alpha
  // filled as 255, so those pixels are opaque and already count as premultiplied.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each scanline is written directly into its row of the pixel vector. CMYK also uses four
    // bytes per pixel, so the same buffer holds C, M, Y, K bytes until they are converted below.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out.pixels[static_cast<size_t>(cinfo.output_scanline) * out.width]);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (cmyk) {
    // Adobe's files hold the inks inverted.
    const bool inverted = cinfo.saw_Adobe_marker;
    for (uint32_t& px : out.pixels) {
      const auto* b = reinterpret_cast<const unsigned char*>(&px);
      uint32_t c = b[0], m = b[1], y = b[2], k = b[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      // Each RGB channel is the ink's complement times the complement of K, over 255. Non-inverted
      // bytes 0,0,255,0 become 255,255,0,255, which gives R=255, G=255, B=0 (yellow), fully
      // opaque.
      px = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::shared_ptr<Image> DecodeJpeg(std::string_view bytes) {
  auto image = std::make_shared<Image>();
  image->format = ImageFormat::Jpeg;
  char message[JMSG_LENGTH_MAX + 1];
  if (!ReadJpeg(bytes, *image, message, sizeof message)) {
    // CheckSize repeats the three tests and throws the sized message for whichever one failed.
    if (std::strcmp(message, "size") == 0) CheckSize(image->width, image->height, "JPEG");
    throw ImageError(std::string("imagem JPEG inválida: ") + message);
  }
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  // The bytes B, G, R, A read as one word are ARGB only on little-endian machines; the swap
  // reorders them elsewhere.
  for (uint32_t& px : image->pixels) px = __builtin_bswap32(px);
#endif
  return image;
}

// ---------------------------------------------------------------- SVG
// librsvg is opened on the first SVG; GLib comes with it.

struct GErrorView {
  // Mirrors the layout of GLib's GError, so the pointer librsvg hands back can be read without
  // GLib's headers.
  uint32_t domain;
  int code;
  char* message;
};
struct RsvgLength {
  double length;
  int unit;
};
struct RsvgRectangle {
  double x, y, width, height;
};

// `failure` is empty when every entry point is bound. It holds "library" when dlopen failed, and
// otherwise the name of the first symbol that was missing.
struct Rsvg {
  void* lib = nullptr;
  std::string failure;
  void* (*newFromData)(const unsigned char*, size_t, GErrorView**) = nullptr;
  int (*sizeInPixels)(void*, double*, double*) = nullptr;
  void (*dimensions)(void*, int*, RsvgLength*, int*, RsvgLength*, int*, RsvgRectangle*) = nullptr;
  int (*renderDocument)(void*, void*, const RsvgRectangle*, GErrorView**) = nullptr;
  void (*unref)(void*) = nullptr;
  void (*errorFree)(GErrorView*) = nullptr;

  template <typename F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    // Only the first missing name is kept, and it is the one reported to the user.
    if (!f && failure.empty()) failure = name;
  }
};

const Rsvg& LoadRsvg() {
  static Rsvg r;
  static std::once_flag once;
  // The binding happens once per process even when several threads decode at once. A failure is
  // remembered and raised again on every later call instead of being retried.
  std::call_once(once, [] {
    r.lib = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!r.lib) {
      r.failure = "library";
      return;
    }
    r.Bind(r.newFromData, "rsvg_handle_new_from_data");
    r.Bind(r.sizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    r.Bind(r.dimensions, "rsvg_handle_get_intrinsic_dimensions");
    r.Bind(r.renderDocument, "rsvg_handle_render_document");
    r.Bind(r.unref, "g_object_unref");
    r.Bind(r.errorFree, "g_error_free");
  });
  if (r.failure == "library")
    throw ImageError("imagem SVG: falta a biblioteca librsvg (pacote librsvg2-2), que desenha os SVG");
  if (!r.failure.empty())
    throw ImageError("imagem SVG: a biblioteca librsvg instalada é antiga (falta " + r.failure +
                     "; é precisa a versão 2.52 ou mais recente)");
  return r;
}

// A parsed SVG document, released on every path.
class SvgHandle {
 public:
  // When the constructor throws, the destructor does not run, so a null handle is never passed to
  // unref. Throw frees the GError before raising.
  SvgHandle(const Rsvg& r, std::string_view bytes) : r_(r) {
    GErrorView* error = nullptr;
    h_ = r.newFromData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
    if (!h_) Throw(error, "imagem SVG inválida");
  }
  ~SvgHandle() { r_.unref(h_); }
  SvgHandle(const SvgHandle&) = delete;
  SvgHandle& operator=(const SvgHandle&) = delete;
  void* get() const { return h_; }

  [[noreturn]] void Throw(GErrorView* error, const std::string& what) const {
    std::string message = what;
    if (error) {
      if (error->message && *error->message) message += std::string(": ") + error->message;
      r_.errorFree(error);
    }
    throw ImageError(message);
  }

 private:
  // Refers to the static table from LoadRsvg, which lives for the rest of the program.
  const Rsvg& r_;
  void* h_ = nullptr;
};

// Skips a UTF-8 byte-order mark and leading whitespace, then requires '<' first and "<svg" within
// the first 4096 bytes. This lets an XML declaration, a doctype or comments come before the root:
// "<?xml?>\n<svg>" passes, while "<html>" without an svg element fails.
bool LooksLikeSvg(std::string_view bytes) {
  std::string_view s = bytes;
  if (StartsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n')) s.remove_prefix(1);
  return StartsWith(s, "<") && s.substr(0, 4096).find("<svg") != std::string_view::npos;
}

std::shared_ptr<Image> DecodeSvg(std::string_view bytes) {
  const Rsvg& r = LoadRsvg();
  SvgHandle handle(r, bytes);
  double w = 0, h = 0;
  // The intrinsic pixel size is unavailable when width or height are missing or relative; the
  // viewBox size is used instead.
  if (!r.sizeInPixels(handle.get(), &w, &h) || w <= 0 || h <= 0) {
    int hasW = 0, hasH = 0, hasBox = 0;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    r.dimensions(handle.get(), &hasW, &lw, &hasH, &lh, &hasBox, &box);
    if (!hasBox || box.width <= 0 || box.height <= 0)
      throw ImageError("imagem SVG sem tamanho: indique width e height, ou viewBox, no elemento svg");
    w = box.width;
    h = box.height;
  }
  if (!std::isfinite(w) || !std::isfinite(h))
    throw ImageError("imagem SVG com um tamanho que não é um número finito");
  // Only the proportions matter to a vector image: a size past the largest
  // side accepted is scaled down whole, keeping them as far as whole points can.
  const double over = std::max(w, h) / kMaxImageSide;
  if (over > 1) w /= over, h /= over;
  auto image = std::make_shared<Image>();
  image->format = ImageFormat::Svg;
  // At least 1 so that a tiny side, such as 0.3, still yields a usable size after rounding.
  image->width = std::max(1, static_cast<int>(std::lround(w)));
  image->height = std::max(1, static_cast<int>(std::lround(h)));
  // The whole text is kept because DrawSvg parses it again at each draw.
  image->svg.assign(bytes);
  return image;
}

}  // namespace

std::shared_ptr<const Image> DecodeImage(std::string_view bytes) {
  if (bytes.empty()) throw ImageError("imagem vazia");
  if (bytes.size() > kMaxImageBytes)
    throw ImageError("imagem demasiado grande (" + std::to_string(bytes.size() >> 20) + " MB; o máximo é " +
                     std::to_string(kMaxImageBytes >> 20) + " MB)");
  std::shared_ptr<Image> image;
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n"))
    image = DecodePng(bytes);
  else if (StartsWith(bytes, "\xFF\xD8\xFF"))
    image = DecodeJpeg(bytes);
  else if (LooksLikeSvg(bytes))
    image = DecodeSvg(bytes);
  else
    throw ImageError("formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)");
  // FNV-1a, 64 bits.
  uint64_t h = 14695981039346656037ull;
  // The digest covers the encoded bytes, not the pixels, so the same picture encoded twice in
  // different ways is stored twice.
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  image->digest = h;
  return image;
}

std::shared_ptr<const Image> LoadImageFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the S_ISREG test below
  // rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) throw ImageError("ficheiro de imagem não encontrado: " + path);
    throw ImageError("não foi possível abrir a imagem " + path + ": " + SystemReason(errno));
  }
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw ImageError("não foi possível ler a imagem " + path + ": " + SystemReason(errno));
  // A device or a pipe could be endless.
  if (!S_ISREG(st.st_mode)) throw ImageError("a imagem " + path + " não é um ficheiro");
  if (static_cast<uint64_t>(st.st_size) > kMaxImageBytes)
    throw ImageError("imagem demasiado grande: " + path + " (o máximo é " + std::to_string(kMaxImageBytes >> 20) +
                     " MB)");
  // The buffer is sized from fstat. A file that shrinks meanwhile ends the loop at end of file and
  // is trimmed by the resize; one that grows is read only up to the size it had at fstat.
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ImageError("não foi possível ler a imagem " + path + ": " + SystemReason(errno));
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return DecodeImage(bytes);
}

void DrawSvg(const Image& image, void* cairoContext, double x, double y, double width, double height) {
  const Rsvg& r = LoadRsvg();
  // The stored text is parsed again on each call, and the handle is released when the function
  // leaves, including after a throw.
  SvgHandle handle(r, image.svg);
  const RsvgRectangle viewport{x, y, width, height};
  GErrorView* error = nullptr;
  if (!r.renderDocument(handle.get(), cairoContext, &viewport, &error)) handle.Throw(error, "imagem SVG inválida");
}

}  // namespace tarvonel::engine
