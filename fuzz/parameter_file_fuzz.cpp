// The parameter file on its own: any bytes saved as the file beside a
// template are read line by line to the end. Every line must be valid UTF-8
// without a line break in it, together the lines must hold the whole text
// (every character but the line breaks), a read past the end is error 62,
// and nothing but the system's own error may come out.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/text.h"
#include "fuzz_input.h"
#include "report/parameter_file.h"

using namespace tarvonel;
using namespace tarvonel::fuzz;

namespace {

std::string FilePath() {
  static const std::string path = [] {
    const char* shm = "/dev/shm";
    std::string pattern = std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/tarvonel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string removeAtExit = pattern;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern + "/Vendas.txt";
  }();
  return path;
}

// The file's bytes but its line breaks.
std::string WithoutBreaks(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void ReadToTheEnd(std::string_view bytes) {
  ParameterFile file(FilePath());
  std::string joined;
  size_t lines = 0;
  while (!file.AtEnd()) {
    const std::string line = file.ReadLine();
    Check(text::IsValidUtf8(line), "a line is not UTF-8", Shown(line));
    Check(line.find_first_of("\r\n") == std::string::npos, "a line holds a line break", Shown(line));
    joined += line;
    Check(++lines <= bytes.size(), "more lines than bytes");
  }
  try {
    file.ReadLine();
    Broken("a line past the end");
  } catch (const Error& e) {
    Check(e.Number() == err::kInputPastEnd, "past the end is not error 62", e.Description());
  }
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // Read as UTF-8 the text is the file's bytes; read as ANSI each byte is one
  // character. Either way no byte but the line breaks is lost or doubled.
  const std::string rest = WithoutBreaks(body);
  if (text::IsValidUtf8(body))
    Check(joined == rest, "the lines do not hold the file's text", Shown(joined) + "\n" + Shown(rest));
  else
    Check(text::Len(joined) == rest.size(), "a byte of an ANSI file is not one character",
          Shown(joined) + "\n" + Shown(rest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
  }
  try {
    ReadToTheEnd(bytes);
  } catch (const Error&) {
    // The system's own error (a file that cannot be read) is an answer.
  } catch (const std::exception& e) {
    Broken("an exception that is not the system's error", e.what());
  }
  return 0;
}
