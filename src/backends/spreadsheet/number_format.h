// Number-format texts: what kind of value they show, their built-in ids in
// the file formats, and the text they show for a number (used to fit widths).
#pragma once

#include <string>
#include <string_view>

namespace tarvonel::spreadsheet {

enum class FormatKind { General, Text, Number, Date };

FormatKind ClassifyFormat(std::string_view format);
bool IsGeneralFormat(std::string_view format);
// The id both file formats reserve for this format text, or -1 when the text
// must be written as a format of its own.
int BuiltinFormatId(std::string_view format);
// Formats a Date value takes when its cell has none: the built-in short date
// and short date with time, which readers show in the user's own order.
inline constexpr char kShortDateFormat[] = "m/d/yyyy";
inline constexpr char kShortDateTimeFormat[] = "m/d/yyyy h:mm";
inline constexpr char kTimeFormat[] = "h:mm:ss";
// The text a number shows under the format; close enough to measure widths.
std::string DisplayNumber(double value, std::string_view format);

// DisplayNumber for many numbers of one format: the format read once.
class NumberDisplay {
 public:
  explicit NumberDisplay(std::string_view format);
  std::string operator()(double value) const;

 private:
  FormatKind kind_;
  std::string format_;  // a date format's text, widest names put in
  std::string prefix_, suffix_;
  int decimals_ = 0, minInt_ = 0;
  bool grouping_ = false, percent_ = false, exponent_ = false;
};

}  // namespace tarvonel::spreadsheet
