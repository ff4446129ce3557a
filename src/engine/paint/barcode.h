// Barcode symbols through libzint, as filled rectangles and the texts that
// print under linear symbols.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/template/template.h"

namespace tarvonel::engine {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The template keyword of a symbology ("ean13") and the name users know it by ("EAN-13").
struct SymbologyNames {
  Symbology symbology;
  const char* keyword;
  const char* name;
};
const std::vector<SymbologyNames>& Symbologies();
const char* SymbologyName(Symbology symbology);
// QR, DataMatrix and PDF417 (GS1's too): no human-readable text, square modules.
bool IsTwoDimensional(Symbology symbology);
// GS1-128, GS1 DataMatrix and GS1 QR: element strings of application identifiers.
bool IsGs1(Symbology symbology);

// A line of human-readable text of a linear symbol. `x` is its centre, left
// or right end as `align` tells; `size` is the font's em in twips; the text
// should not be wider than `room`.
struct BarcodeCaption {
  std::string text;
  double x = 0, baseline = 0, size = 0, room = 0;
  Align align = Align::Center;
};

struct BarcodeSymbol {
  std::vector<Rect> bars;
  std::vector<BarcodeCaption> captions;
  double module = 0;  // the X-dimension, in twips
};

// Modules are sized in whole steps of 1/300 inch (whole dots at 300, 600 and
// 1200 dpi) when the box allows one step a module; so is the symbol's place.
inline constexpr double kModuleStep = 1440.0 / 300;

// The symbol for `data`, quiet zones included, fitted into a box of `width`
// x `height` twips with its origin at 0,0; `boxX` is the box's left edge on
// the page, so that the modules fall on whole steps there. Linear symbols fill
// the box's height (their human-readable text included when asked for), 2-D
// symbols keep square modules; both are centred. Empty data gives no symbol.
// Raises kInvalidBarcode with the reason, in words, when the data cannot be
// encoded; the caller adds which object and value it was.
BarcodeSymbol EncodeBarcode(Symbology symbology, const std::string& data, double width, double height,
                            bool humanReadable, double boxX = 0);

// The data with its check digit for the symbologies that carry one in the
// value (EAN-13, EAN-8, UPC-A, UPC-E, ITF-14): given without it, it is
// computed; given with it, it is checked. EAN-13, UPC-A and UPC-E may end in
// a "+" and a 2 or 5 digit add-on, kept as given. Raises kInvalidBarcode otherwise.
std::string WithCheckDigit(Symbology symbology, const std::string& data);

namespace err {
inline constexpr int32_t kInvalidBarcode = 20501;
}

}  // namespace tarvonel::engine
