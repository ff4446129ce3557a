// Barcode symbols through libzint, as filled rectangles.
#pragma once

#include <string>
#include <vector>

#include "backends/reportrt/template.h"

namespace tarvonel::reportrt {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The dark modules of the symbol for `data`, scaled into a box of
// `width` x `height` twips with its origin at 0,0 (QR codes stay square and
// centred). Raises kInvalidBarcode with zint's reason when the data cannot be
// encoded.
std::vector<Rect> EncodeBarcode(Symbology symbology, const std::string& data, double width,
                                double height);

namespace err {
inline constexpr int32_t kInvalidBarcode = 20501;
}

}  // namespace tarvonel::reportrt
