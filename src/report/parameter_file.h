// The parameter text file beside a template, read one line at a time as the
// classic Line Input reads it. Written by hand, it may be ANSI (Windows-1252)
// or UTF-8, as Linux editors save it.
#pragma once

#include <string>

namespace tarvonel {

class ParameterFile {
 public:
  // Reads `path`: as UTF-8 when it is well-formed UTF-8 throughout, as
  // Windows-1252 otherwise; a UTF-8 byte-order mark at its start is dropped
  // either way. Error 53 when it cannot be opened, 75 when it cannot be read.
  explicit ParameterFile(const std::string& path);

  // The next line, without its ending, in UTF-8. A line ends at a carriage
  // return with an optional line feed after it, or at a line feed alone;
  // text after the last ending is a last line. Error 62 past the end.
  std::string ReadLine();
  // True when no line is left.
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  std::string text_;  // the whole file in UTF-8
  size_t pos_ = 0;
};

}  // namespace tarvonel
