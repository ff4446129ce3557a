/*
 * Encodes `data` with libzint into a vector symbol, then turns its dark rectangles into Rects
 * scaled into the caller's box. Code128 is stretched on each axis to fill the box, while a QR code
 * keeps one scale and is centred. Empty data or a zero-sized symbol gives no bars, and a failed
 * encode raises kInvalidBarcode with zint's text.
 */
#include "backends/reportrt/barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

#include "core/error.h"

namespace tarvonel::reportrt {

std::vector<Rect> EncodeBarcode(Symbology symbology, const std::string& data, double width,
                                double height) {
  if (data.empty()) return {};
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) Raise(tarvonel::err::kOutOfMemory, "Tarvonel.Report");
  symbol->symbology = symbology == Symbology::Code128 ? BARCODE_CODE128 : BARCODE_QRCODE;
  symbol->input_mode = UNICODE_MODE;
  symbol->show_hrt = 0;
  symbol->whitespace_width = 0;
  symbol->scale = 1;
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
  // Warnings below ZINT_ERROR still produce a usable symbol.
  if (rc >= ZINT_ERROR || !symbol->vector)
    Raise(err::kInvalidBarcode,
          "Não foi possível gerar o código de barras de \"" + data + "\": " + symbol->errtxt,
          "Tarvonel.Report");
  const zint_vector& v = *symbol->vector;
  if (v.width <= 0 || v.height <= 0) return {};
  double sx = width / v.width;
  double sy = height / v.height;
  double ox = 0, oy = 0;
  if (symbology == Symbology::QrCode) {
    // For a 21x21 QR code in a 1000x800 box, both scales become 800/21, so ox = (1000-800)/2 = 100
    // and oy = 0.
    sx = sy = std::min(sx, sy);
    ox = (width - v.width * sx) / 2;
    oy = (height - v.height * sy) / 2;
  }
  std::vector<Rect> out;
  for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
    if (r->colour != -1 && r->colour != 7) continue;  // only the dark modules
    out.push_back({ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy});
  }
  return out;
}

}  // namespace tarvonel::reportrt
