// The parameter text file beside a template: Windows-1252 text read one line
// at a time, as the classic Line Input reads it.
#pragma once

#include <fstream>
#include <string>

namespace tarvonel {

class ParameterFile {
 public:
  // Opens `path` for reading; error 53 when it cannot be opened.
  explicit ParameterFile(const std::string& path);

  // The next line, without its ending, in UTF-8. A line ends at a carriage
  // return with an optional line feed after it, or at a line feed alone;
  // text after the last ending is a last line. Error 62 past the end.
  std::string ReadLine();
  // True when no line is left.
  bool AtEnd();

 private:
  std::ifstream in_;
};

}  // namespace tarvonel
