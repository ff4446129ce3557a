/*
 * Reads number-format texts well enough to classify them, to match them to built-in ids and to
 * produce an approximate display text for fitting column widths. FirstSection reduces a format's
 * first section to its format codes and the literal text around its digits. ClassifyFormat
 * inspects those codes, and NumberDisplay parses them once into decimals, minimum integer digits,
 * grouping, percent and exponent before it formats numbers. Date formats are not evaluated: their
 * display text is the format itself with the widest month and day names put in.
 */
#include "backends/spreadsheet/number_format.h"
#include "backends/spreadsheet/workbook.h"

#include <cmath>
#include <cctype>
#include <cstdio>

#include "core/decimal_number.h"
#include "core/text.h"

namespace tarvonel::spreadsheet {
namespace {

struct Builtin {
  int id;
  const char* code;
};
// Format ids that need no format record of their own in either file format.
constexpr Builtin kBuiltins[] = {
    {1, "0"},          {2, "0.00"},          {3, "#,##0"},        {4, "#,##0.00"},
    {9, "0%"},         {10, "0.00%"},        {11, "0.00E+00"},    {12, "# ?/?"},
    {13, "# ?\?/?\?"},   {14, kShortDateFormat}, {15, "d-mmm-yy"},  {16, "d-mmm"},
    {17, "mmm-yy"},    {18, "h:mm AM/PM"},   {19, "h:mm:ss AM/PM"}, {20, "h:mm"},
    {21, kTimeFormat}, {22, kShortDateTimeFormat}, {45, "mm:ss"}, {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},   {48, "##0.0E+0"},     {49, "@"},
};

// The first section with quoted texts, escaped characters and bracketed
// colours or conditions taken out; literals kept apart.
struct Section {
  std::string codes;     // placeholders and other format characters
  std::string prefix;    // literal text before the first digit placeholder
  std::string suffix;    // literal text after the last one
};

// Example: "Total: "0.00" kg" (with the first and last words quoted) gives prefix "Total: ", codes
// "0.00" and suffix " kg". Scanning stops at the first ';', so only the first section is read.
Section FirstSection(std::string_view f) {
  Section s;
  bool seenDigit = false;
  // Literal text goes to the prefix until a digit placeholder is seen, and to the suffix
  // afterwards.
  auto literal = [&](std::string_view lit) { (seenDigit ? s.suffix : s.prefix) += lit; };
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == ';') break;
    if (c == '"') {
      const size_t end = f.find('"', i + 1);
      // An unterminated quote takes the rest of the text as literal and ends the scan.
      literal(f.substr(i + 1, (end == std::string_view::npos ? f.size() : end) - i - 1));
      i = end == std::string_view::npos ? f.size() : end;
    } else if (c == '\\' && i + 1 < f.size()) {
      literal(f.substr(++i, 1));
    } else if (c == '[') {
      const size_t end = f.find(']', i);
      // An unterminated bracket gives empty contents and ends the scan.
      const std::string_view inner = f.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
      // Elapsed hours, minutes and seconds are date codes; colours are not shown.
      if (!inner.empty() && std::string_view("hHmMsS").find(inner[0]) != std::string_view::npos)
        s.codes += inner;
      i = end == std::string_view::npos ? f.size() : end;
    } else if (c == '_' || c == '*') {
      // Skips the character that follows, which only sets padding or fill.
      ++i;  // padding to the width of the next character
    } else if (c == '0' || c == '#' || c == '?') {
      seenDigit = true;
      s.codes += c;
      // Each digit clears the suffix, so literals between digits are dropped; in "0 0" the space
      // is lost.
      s.suffix.clear();
    } else if (c == '.' || c == ',' || c == '%' || c == 'E' || c == 'e' || c == '+' ||
               c == '-' || c == '/' || c == ':' || c == '@' || std::isalpha(static_cast<unsigned char>(c))) {
      // Before the first digit, '.', ',', '+', '-', '/' and ':' are literal text, while '@', '%'
      // and letters (including E) are always codes.
      if (seenDigit || c == '@' || std::isalpha(static_cast<unsigned char>(c)) || c == '%')
        s.codes += c;
      else
        literal(std::string_view(&f[i], 1));
    } else {
      literal(std::string_view(&f[i], 1));
    }
  }
  return s;
}

// Magnitudes in [1e-9, 1e11) get up to 10 significant digits, zero gives "0", and other values are
// shown in scientific notation with 5 decimals.
std::string GeneralNumber(double v) {
  char buf[64];
  if (std::fabs(v) < 1e11 && std::fabs(v) >= 1e-9)
    std::snprintf(buf, sizeof buf, "%.10g", v);
  else if (v == 0)
    return "0";
  else
    std::snprintf(buf, sizeof buf, "%.5E", v);
  std::string out = buf;
  // %.10g can still give an exponent inside that range: 1e10 gives "1e+10", which is rewritten as
  // "10000000000", and 1e-8 becomes "0".
  if (out.find('e') != std::string::npos && std::fabs(v) < 1e11) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    out = buf;
  }
  return out;
}

}  // namespace

// Empty text and any letter case of kGeneral both count as general.
bool IsGeneralFormat(std::string_view format) {
  return format.empty() || text::EqualsIgnoreCase(format, kGeneral);
}

// Example: "[h]:mm:ss" gives codes "hmmss" and so Date; "0.00%" is Number. A text code wins over
// everything else, and date letters together with digits count as Number.
FormatKind ClassifyFormat(std::string_view format) {
  if (IsGeneralFormat(format)) return FormatKind::General;
  const Section s = FirstSection(format);
  bool date = false, digits = false, textCode = false;
  for (const char c : s.codes) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') date = true;
    if (c == '0' || c == '#' || c == '?') digits = true;
    if (c == '@') textCode = true;
  }
  if (textCode) return FormatKind::Text;
  if (date && !digits) return FormatKind::Date;
  if (digits) return FormatKind::Number;
  return date ? FormatKind::Date : FormatKind::General;
}

// The match is exact and case-sensitive; every spelling of general gives id 0.
int BuiltinFormatId(std::string_view format) {
  if (IsGeneralFormat(format)) return 0;
  for (const auto& b : kBuiltins)
    if (format == b.code) return b.id;
  return -1;
}

// Parses the format on each call; NumberDisplay reads it once for many numbers.
std::string DisplayNumber(double v, std::string_view format) { return NumberDisplay(format)(v); }

// For dates, "mmmm", "dddd" and "AM/PM" become the widest names. Three-letter codes such as "mmm"
// are left as they are, since they are already as wide as the short names.
NumberDisplay::NumberDisplay(std::string_view format) : kind_(ClassifyFormat(format)) {
  if (kind_ == FormatKind::Date) {
    // Month and day names are the widest parts of a date.
    format_ = format;
    format_ = text::Replace(format_, "mmmm", "September");
    format_ = text::Replace(format_, "dddd", "Wednesday");
    format_ = text::Replace(format_, "AM/PM", "AM");
    return;
  }
  // General and Text formats keep no parsed parts; they are shown as general numbers.
  if (kind_ != FormatKind::Number) return;
  const Section s = FirstSection(format);
  prefix_ = s.prefix;
  suffix_ = s.suffix;
  // Example: "#,##0.00" gives 2 decimals, 1 required integer digit and grouping. Decimals count
  // every placeholder after the first '.', and the minimum counts only the '0's before it.
  const size_t point = s.codes.find('.');
  const std::string intPart = s.codes.substr(0, point);
  if (point != std::string::npos)
    for (size_t i = point + 1; i < s.codes.size(); ++i)
      if (s.codes[i] == '0' || s.codes[i] == '#' || s.codes[i] == '?') ++decimals_;
  for (const char c : intPart)
    if (c == '0') ++minInt_;
  grouping_ = intPart.find(',') != std::string::npos;
  percent_ = s.codes.find('%') != std::string::npos;
  exponent_ = s.codes.find_first_of("Ee") != std::string::npos;
}

std::string NumberDisplay::operator()(double v) const {
  switch (kind_) {
    case FormatKind::General:
    case FormatKind::Text:
      return GeneralNumber(v);
    case FormatKind::Date:
      return format_;
    case FormatKind::Number:
      if (!std::isfinite(v)) return GeneralNumber(v);
      break;
  }
  if (exponent_) {
    char buf[64];
    // Example: "0.00E+00" with 12345 gives "1.23E+04". Exponent formats go no further: percent,
    // grouping and the minimum digits are not applied.
    std::snprintf(buf, sizeof buf, "%.*E", decimals_, v);
    return prefix_ + buf + suffix_;
  }
  if (percent_) v *= 100;
  // Rounded as the number's decimal, as the report prints it and as Excel
  // shows it.
  const decimal::Fixed fixed = decimal::ToFixed(v, decimals_);
  std::string whole = fixed.whole;
  // A zero whole part with no required digit disappears: "#.00" shows 0.5 as ".50".
  if (whole == "0" && minInt_ == 0) whole.clear();
  // Pads to the required digits: "000" shows 7 as "007".
  if (static_cast<int>(whole.size()) < minInt_) whole.insert(0, static_cast<size_t>(minInt_) - whole.size(), '0');
  // Commas are inserted from the right: "1234567" takes one at position 4, then at 1, giving
  // "1,234,567".
  if (grouping_)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ",");
  std::string out;
  out.reserve(prefix_.size() + whole.size() + fixed.fraction.size() + suffix_.size() + 3);
  // The minus sign goes before any prefix, e.g. "-Total: 3".
  if (fixed.negative) out += '-';
  out.append(prefix_).append(whole);
  if (decimals_ > 0) out.append(".").append(fixed.fraction);
  if (percent_) out += '%';
  out.append(suffix_);
  return out;
}

}  // namespace tarvonel::spreadsheet
