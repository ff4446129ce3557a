#include "report/parameter_file.h"

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

ParameterFile::ParameterFile(const std::string& path) : in_(path, std::ios::binary) {
  if (!in_.is_open()) Raise(err::kFileNotFound, "ParameterFile");
}

bool ParameterFile::AtEnd() {
  return in_.peek() == std::ifstream::traits_type::eof();
}

std::string ParameterFile::ReadLine() {
  if (AtEnd()) Raise(err::kInputPastEnd, "ParameterFile");
  std::string bytes;
  for (int c; (c = in_.get()) != std::ifstream::traits_type::eof();) {
    if (c == '\n') break;
    if (c == '\r') {
      if (in_.peek() == '\n') in_.get();
      break;
    }
    bytes.push_back(static_cast<char>(c));
  }
  if (in_.bad()) Raise(err::kPathFileAccess, "ParameterFile");
  return text::FromCp1252(bytes);
}

}  // namespace tarvonel
