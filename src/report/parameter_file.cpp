#include "report/parameter_file.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
}  // namespace

ParameterFile::ParameterFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) Raise(err::kFileNotFound, "ParameterFile");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Raise(err::kPathFileAccess, "ParameterFile");
  // A file in the ANSI code page is hardly ever well-formed UTF-8 once it
  // holds an accented letter, so the bytes tell the two apart. The mark alone
  // does not: a file saved with it may have been edited later by an editor
  // that writes the ANSI code page.
  std::string_view body(bytes);
  if (body.starts_with(kUtf8Mark)) body.remove_prefix(kUtf8Mark.size());
  text_ = text::IsValidUtf8(body) ? std::string(body) : text::FromCp1252(body);
}

std::string ParameterFile::ReadLine() {
  if (AtEnd()) Raise(err::kInputPastEnd, "ParameterFile");
  const size_t end = text_.find_first_of("\r\n", pos_);
  std::string line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
  if (end == std::string::npos) {
    pos_ = text_.size();
  } else {
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  return line;
}

}  // namespace tarvonel
