/*
 * Turns a label's barcode value into bars and captions placed in a box, by way of libzint. Prepare
 * first checks the value against each symbology's rules that are simple to state, and raises
 * kInvalidBarcode with a readable reason when it fails. For the GTIN-like codes it goes through
 * WithCheckDigit, then strips the check digit so that zint adds it. EncodeBarcode then has zint
 * build a vector symbol with quiet zones and scales its modules into the box. Module widths are
 * snapped to whole kModuleStep steps, and the symbol's left edge is moved onto that grid where the
 * box's slack allows. Linear codes stretch their bars to the box's height, while the text below
 * them keeps its size.
 */
#include "engine/paint/barcode.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

// Each entry holds the enum value, the short name, and a display name. SymbologyName searches this
// table in order.
const std::vector<SymbologyNames>& Symbologies() {
  static const std::vector<SymbologyNames> kAll = {
      {Symbology::Ean13, "ean13", "EAN-13"},         {Symbology::Ean8, "ean8", "EAN-8"},
      {Symbology::UpcA, "upca", "UPC-A"},            {Symbology::Code39, "code39", "Code 39"},
      {Symbology::Code128, "code128", "Code 128"},   {Symbology::Gs1_128, "gs1-128", "GS1-128"},
      {Symbology::Itf14, "itf14", "ITF-14"},         {Symbology::DataMatrix, "datamatrix", "DataMatrix"},
      {Symbology::Pdf417, "pdf417", "PDF417"},       {Symbology::QrCode, "qr", "QR Code"},
      {Symbology::UpcE, "upce", "UPC-E"},            {Symbology::Code93, "code93", "Code 93"},
      {Symbology::Codabar, "codabar", "Codabar"},    {Symbology::Interleaved2of5, "i2of5", "Interleaved 2 of 5"},
      {Symbology::Gs1DataMatrix, "gs1-datamatrix", "GS1 DataMatrix"}, {Symbology::Gs1Qr, "gs1-qr", "GS1 QR Code"}};
  return kAll;
}

// Returns "?" for a value that has no entry in the table.
const char* SymbologyName(Symbology symbology) {
  for (const SymbologyNames& s : Symbologies())
    if (s.symbology == symbology) return s.name;
  return "?";
}

// Selects the square-module layout in EncodeBarcode and turns off human-readable text.
bool IsTwoDimensional(Symbology symbology) {
  return symbology == Symbology::QrCode || symbology == Symbology::DataMatrix || symbology == Symbology::Pdf417 ||
         symbology == Symbology::Gs1DataMatrix || symbology == Symbology::Gs1Qr;
}

bool IsGs1(Symbology symbology) {
  return symbology == Symbology::Gs1_128 || symbology == Symbology::Gs1DataMatrix || symbology == Symbology::Gs1Qr;
}

namespace {

[[noreturn]] void Refuse(const std::string& reason) { Raise(err::kInvalidBarcode, reason, "Tarvonel.Report"); }

// The data length of the GTIN-like symbologies, without their check digit.
size_t DigitsWithoutCheck(Symbology symbology) {
  // A result of 0 marks a symbology that has no GTIN check digit; Prepare and WithCheckDigit
  // branch on it.
  switch (symbology) {
    case Symbology::Ean13: return 12;
    case Symbology::Ean8: return 7;
    case Symbology::UpcA: return 11;
    case Symbology::Itf14: return 13;
    case Symbology::UpcE: return 7;  // the number system (0 or 1) and six digits
    default: return 0;
  }
}

// GS1's modulo-10 check digit: weights 3 and 1 from the right.
char Mod10(const std::string& digits) {
  // Worked example, the EAN-8 data "9638507" read from the right: 7·3 + 0·1 + 5·3 + 8·1 + 3·3 +
  // 6·1 + 9·3 = 86, and (10 − 6) % 10 gives the check digit 4. The weight alternates between 3 and
  // 1 through 4 − weight.
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = 4 - weight;
  }
  // The outer % 10 turns a sum that is already a multiple of 10 into check digit 0 rather than 10.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The UPC-A a UPC-E stands for (number system and six digits), whose check
// digit the UPC-E carries.
std::string ExpandUpcE(const std::string& d) {
  // Expects exactly 7 digits. For "0123456" the last digit is 6, so the default case applies: "0"
  // + "12345" + "0000" + "6" gives "01234500006". For "0123450" the first case applies: "0" + "12"
  // + "0" + "0000" + "345" gives "01200000345".
  const std::string ns = d.substr(0, 1), m = d.substr(1);
  switch (m[5]) {
    case '0': case '1': case '2': return ns + m.substr(0, 2) + m[5] + "0000" + m.substr(2, 3);
    case '3': return ns + m.substr(0, 3) + "00000" + m.substr(3, 2);
    case '4': return ns + m.substr(0, 4) + "00000" + m[4];
    default: return ns + m.substr(0, 5) + "0000" + m[5];
  }
}

// EAN-13, UPC-A and UPC-E take a two or five digit add-on after a "+".
bool TakesAddOn(Symbology symbology) {
  return symbology == Symbology::Ean13 || symbology == Symbology::UpcA || symbology == Symbology::UpcE;
}

// Returns the first code point the predicate refuses, re-encoded as UTF-8 for the message. An
// empty result means every character passed.
std::string FirstOutside(const std::string& data, bool (*allowed)(char32_t)) {
  for (size_t p = 0; p < data.size();) {
    const char32_t cp = text::DecodeUtf8(data, p);
    if (!allowed(cp)) {
      std::string shown;
      text::AppendUtf8(shown, cp);
      return shown;
    }
  }
  return {};
}

bool Code39Char(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' || c == '.' || c == '$' ||
         c == '/' || c == '+' || c == '%';
}
bool Latin1Char(char32_t c) { return c <= 0xFF; }
bool AsciiChar(char32_t c) { return c <= 0x7F; }
bool CodabarChar(char32_t c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '$' || c == ':' || c == '/' || c == '.' || c == '+';
}
// Accepts lower case as well; Prepare upper-cases the end letters before handing them to zint.
bool CodabarEnd(char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); }

// What zint is given: the data checked as far as its rules are simple to
// tell in words, check digits left for zint to add.
std::string Prepare(Symbology symbology, const std::string& data) {
  // WithCheckDigit validates the value and any add-on, and verifies a check digit that was given.
  // The first n characters are then kept so that zint computes the check digit itself. For EAN-13,
  // "4006381333931+12" becomes "400638133393+12".
  if (const size_t n = DigitsWithoutCheck(symbology)) {
    const size_t plus = data.find('+');
    const std::string main = WithCheckDigit(symbology, data).substr(0, n);
    return plus == std::string::npos ? main : main + data.substr(plus);  // the add-on checked with the digits
  }
  if (symbology == Symbology::Code39) {
    const std::string bad = FirstOutside(data, Code39Char);
    if (!bad.empty())
      Refuse("o Code 39 só codifica algarismos, letras maiúsculas sem acento, o espaço e - . $ / + %, e o valor "
             "tem \"" + bad + "\"");
  }
  if (symbology == Symbology::Code128) {
    const std::string bad = FirstOutside(data, Latin1Char);
    if (!bad.empty())
      Refuse("o Code 128 só codifica os caracteres do Latim-1 (ISO 8859-1), e o valor tem \"" + bad + "\"");
  }
  if (symbology == Symbology::Code93) {
    const std::string bad = FirstOutside(data, AsciiChar);
    if (!bad.empty()) Refuse("o Code 93 só codifica os caracteres ASCII, e o valor tem \"" + bad + "\"");
  }
  // Data is never empty here, because EncodeBarcode returns before calling Prepare on empty data,
  // so front() and back() are valid. "123" becomes "A123A", "a12b" becomes "A12B", and "A123" or a
  // lone "A" is refused.
  if (symbology == Symbology::Codabar) {
    // The start and stop letters, A to D, are the value's own or A and A.
    const bool ends = data.size() >= 2 && CodabarEnd(data.front()) && CodabarEnd(data.back());
    if (!ends && (CodabarEnd(data.front()) || CodabarEnd(data.back())))
      Refuse("o Codabar leva as letras de início e de fim (A a D) nas duas pontas, ou em nenhuma");
    std::string body = ends ? data.substr(1, data.size() - 2) : data;
    const std::string bad = FirstOutside(body, CodabarChar);
    if (!bad.empty())
      Refuse("o Codabar só codifica algarismos e - $ : / . + entre as letras de início e de fim, e o valor tem \"" +
             bad + "\"");
    // Catches a value such as "AB", which has end letters and nothing between them.
    if (body.empty()) Refuse("o Codabar leva pelo menos um carácter entre as letras de início e de fim");
    if (!ends) return "A" + body + "A";
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(data.front())))) + body +
           static_cast<char>(std::toupper(static_cast<unsigned char>(data.back())));
  }
  if (symbology == Symbology::Interleaved2of5 &&
      !std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; }))
    Refuse("o Interleaved 2 of 5 só codifica algarismos");
  // data[0] is valid because the data is never empty. A leading '(' makes EncodeBarcode switch on
  // zint's parenthesis mode; square brackets are zint's own delimiters for application
  // identifiers.
  if (IsGs1(symbology) && data[0] != '(' && data[0] != '[')
    Refuse("o " + std::string(SymbologyName(symbology)) +
           " leva identificadores de aplicação entre parênteses, como (01)09501101530003");
  return data;
}

// Turns zint's return code into a Portuguese reason and appends zint's own error text.
std::string ZintReason(Symbology symbology, int rc, const char* detail) {
  const std::string name = SymbologyName(symbology);
  std::string reason;
  switch (rc) {
    case ZINT_ERROR_TOO_LONG: reason = "é longo demais para um símbolo " + name; break;
    case ZINT_ERROR_INVALID_DATA: reason = "tem caracteres ou dados que o " + name + " não codifica"; break;
    case ZINT_ERROR_INVALID_CHECK: reason = "tem um dígito de controlo errado"; break;
    // The non-compliance warning is worded as an error because EncodeBarcode refuses on it as
    // well.
    case ZINT_WARN_NONCOMPLIANT:
    case ZINT_ERROR_NONCOMPLIANT: reason = "não dá um símbolo " + name + " conforme à norma"; break;
    default: reason = "o " + name + " não o consegue codificar"; break;
  }
  return reason + " (libzint: " + detail + ")";
}

// Rounds a module down to a whole number of steps, so a module of 2.7 steps becomes 2 steps. The
// 1e-9 keeps a value such as 2.9999999 from dropping to 2. A module below one step is left as it
// is.
double Snapped(double module) {
  return module >= kModuleStep ? std::floor(module / kModuleStep + 1e-9) * kModuleStep : module;
}

// Moves a symbol's offset in its box so that it starts on a whole step of the
// page, staying in the box: `offset` is the centred one, so the box's slack
// is twice it. With too little slack for either way the symbol stays centred
// off the grid; its modules keep their whole-step widths.
double OnStep(double offset, double boxStart, double module) {
  // rem is how far the symbol's start lies past the grid line before it. Shifting left by rem
  // needs offset ≥ rem. Shifting right by step − rem must stay within the slack of 2·offset. In
  // step units, with boxStart 0 and offset 1.3, rem is 0.3 and the offset becomes 1.0. With
  // boxStart 0.5 and offset 0.2, rem is 0.7 and step − rem is 0.3; neither shift fits, so the
  // offset stays 0.2.
  if (module < kModuleStep) return offset;
  const double at = boxStart + offset;
  const double rem = at - std::floor(at / kModuleStep) * kModuleStep;
  if (rem < 1e-6 || kModuleStep - rem < 1e-6) return offset;
  if (offset >= rem) return offset - rem;
  if (offset + (kModuleStep - rem) <= 2 * offset) return offset + (kModuleStep - rem);
  return offset;
}

}  // namespace

// Returns the digits with their check digit and any "+add-on", or `whole` unchanged for
// symbologies without a check digit. For EAN-8, "9638507" and "96385074" both give "96385074", and
// "96385070" is refused. When there is no '+', substr(0, npos) takes the whole value.
std::string WithCheckDigit(Symbology symbology, const std::string& whole) {
  const size_t n = DigitsWithoutCheck(symbology);
  if (n == 0) return whole;
  const std::string name = SymbologyName(symbology);
  const auto allDigits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t plus = whole.find('+');
  const std::string data = whole.substr(0, plus);
  std::string addOn;
  if (plus != std::string::npos) {
    addOn = whole.substr(plus + 1);
    if (!TakesAddOn(symbology)) Refuse("o " + name + " não leva suplemento (o que vem depois de \"+\")");
    if (!allDigits(addOn) || (addOn.size() != 2 && addOn.size() != 5))
      Refuse("o suplemento depois de \"+\" leva 2 ou 5 algarismos (EAN-2, EAN-5), e o valor tem \"" + addOn + "\"");
    addOn = "+" + addOn;
  }
  const bool digits = allDigits(data);
  if (!digits || (data.size() != n && data.size() != n + 1))
    Refuse("o " + name + " leva " + std::to_string(n) + " algarismos, ou " + std::to_string(n + 1) +
           " com o dígito de controlo, e o valor tem " + (digits ? std::to_string(data.size()) + " algarismos" : "outros caracteres"));
  // data has at least n = 7 characters by this point, so data[0] exists.
  if (symbology == Symbology::UpcE && data[0] != '0' && data[0] != '1')
    Refuse("o UPC-E começa pelo sistema de numeração 0 ou 1, e o valor começa por " + data.substr(0, 1));
  // A UPC-E check digit is computed over the UPC-A that the UPC-E stands for, not over its own
  // seven digits.
  const char check = Mod10(symbology == Symbology::UpcE ? ExpandUpcE(data.substr(0, n)) : data.substr(0, n));
  if (data.size() == n + 1 && data[n] != check)
    Refuse(std::string("o dígito de controlo está errado: é ") + data[n] + " e devia ser " + check);
  return data.substr(0, n) + check + addOn;
}

// Empty data gives an empty symbol without calling zint. Otherwise the data is validated, and may
// be refused, even when the box has no size.
BarcodeSymbol EncodeBarcode(Symbology symbology, const std::string& data, double width, double height,
                            bool humanReadable, double boxX) {
  BarcodeSymbol out;
  if (data.empty()) return out;
  const std::string input = Prepare(symbology, data);
  // The deleter frees the zint symbol on every exit, including the exceptions thrown by Refuse.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) Raise(tarvonel::err::kOutOfMemory, "Tarvonel.Report");
  // EAN-13 and EAN-8 share zint's EANX, which tells them apart by the digit count (12 or 7) that
  // Prepare guarantees. The GS1 2D variants use the plain symbologies, with GS1_MODE set below.
  static const std::pair<Symbology, int> kZint[] = {
      {Symbology::Ean13, BARCODE_EANX},           {Symbology::Ean8, BARCODE_EANX},
      {Symbology::UpcA, BARCODE_UPCA},            {Symbology::Code39, BARCODE_CODE39},
      {Symbology::Code128, BARCODE_CODE128},      {Symbology::Gs1_128, BARCODE_GS1_128},
      {Symbology::Itf14, BARCODE_ITF14},          {Symbology::DataMatrix, BARCODE_DATAMATRIX},
      {Symbology::Pdf417, BARCODE_PDF417},        {Symbology::QrCode, BARCODE_QRCODE},
      {Symbology::UpcE, BARCODE_UPCE},            {Symbology::Code93, BARCODE_CODE93},
      {Symbology::Codabar, BARCODE_CODABAR},      {Symbology::Interleaved2of5, BARCODE_C25INTER},
      {Symbology::Gs1DataMatrix, BARCODE_DATAMATRIX}, {Symbology::Gs1Qr, BARCODE_QRCODE}};
  for (const auto& [ours, theirs] : kZint)
    if (ours == symbology) symbol->symbology = theirs;
  // The input string is UTF-8, passed to zint as it stands.
  symbol->input_mode = UNICODE_MODE;
  if (IsGs1(symbology)) symbol->input_mode = GS1_MODE | (input[0] == '(' ? GS1PARENS_MODE : 0);
  symbol->show_hrt = humanReadable && !IsTwoDimensional(symbology) ? 1 : 0;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  symbol->scale = 0.5f;  // one vector unit a module
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()), 0);
  // A GS1 element string with a wrong check digit is only a warning to zint.
  if (rc >= ZINT_ERROR || rc == ZINT_WARN_NONCOMPLIANT) Refuse(ZintReason(symbology, rc, symbol->errtxt));
  // A box with no width or height still gets its data checked, but returns with no bars.
  if (!symbol->vector || width <= 0 || height <= 0) return out;
  const zint_vector& v = *symbol->vector;
  if (v.width <= 0 || v.height <= 0) return out;

  // Module rectangles are kept in zint's vector units; with scale 0.5 one unit is one module.
  std::vector<Rect> modules;  // in module units
  for (const zint_vector_rect* r = v.rectangles; r; r = r->next)
    if (r->colour == -1 || r->colour == 7) modules.push_back({r->x, r->y, r->width, r->height});

  // The module is the largest whole-step size that fits both sides; for a 21 × 21 symbol in a 1000
  // × 600 box that is min(47.6, 28.6), snapped. The symbol is centred vertically and its
  // horizontal offset is aligned to the grid.
  if (IsTwoDimensional(symbology)) {
    const double x = Snapped(std::min(width / v.width, height / v.height));
    const double ox = OnStep((width - v.width * x) / 2, boxX, x);
    const double oy = (height - v.height * x) / 2;
    for (const Rect& r : modules) out.bars.push_back({ox + r.x * x, oy + r.y * x, r.width * x, r.height * x});
    out.module = x;
    return out;
  }

  // Linear: the bars stretch to the box's height; bearer bars, guard bars'
  // descent and the text keep their size in modules.
  const bool bearers = symbol->output_options & (BARCODE_BOX | BARCODE_BIND);
  const double top = bearers ? symbol->border_width : 0;
  const double barsEnd = top + symbol->height;
  // fixed is everything outside the bar zone, in modules: the top border plus whatever lies below
  // the bars, such as guard descent, text and the bottom border.
  const double fixed = top + (v.height - barsEnd);
  double x = width / v.width;
  // Example: a box of 2000 × 400 with v.width 100 and fixed 20 gives x = min(20, 400 / 40) = 10
  // before snapping. stretched is then 400 − 200 = 200, which the bars fill.
  if (fixed > 0) x = std::min(x, height / (2 * fixed));  // the bars keep half the box at least
  x = Snapped(x);
  const double stretched = height - fixed * x;
  // Maps a y value piecewise: the top border scales by x, the bar zone is stretched to fill
  // `stretched`, and anything below keeps its module size, shifted down by the stretch.
  const auto mapY = [&](double y) {
    if (y <= top) return y * x;
    if (y <= barsEnd) return top * x + (y - top) / symbol->height * stretched;
    return top * x + stretched + (y - barsEnd) * x;
  };
  const double ox = OnStep((width - v.width * x) / 2, boxX, x);
  for (const Rect& r : modules) {
    const double y0 = mapY(r.y);
    out.bars.push_back({ox + r.x * x, y0, r.width * x, mapY(r.y + r.height) - y0});
  }
  // Captions use the same horizontal offset, module scale and vertical mapping as the bars, so the
  // text stays under the bars it describes.
  for (const zint_vector_string* s = v.strings; s; s = s->next) {
    BarcodeCaption c;
    c.text = reinterpret_cast<const char*>(s->text);
    c.x = ox + s->x * x;
    c.baseline = mapY(s->y);
    c.size = s->fsize * x;
    c.room = s->width * x;
    // Any halign value other than 1 or 2, 0 included, gives a centred caption.
    c.align = s->halign == 1 ? Align::Left : s->halign == 2 ? Align::Right : Align::Center;
    out.captions.push_back(std::move(c));
  }
  // Reports the snapped module width, which is the same step multiple the bars were drawn with.
  out.module = x;
  return out;
}

}  // namespace tarvonel::engine
