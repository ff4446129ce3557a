// A temporary folder removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tarvonel::testing {

// Creates a uniquely named folder under the system temporary directory, with mkdtemp filling in
// the XXXXXX. The destructor removes the folder and everything in it, ignoring errors.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarvonel-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  // Only joins the names: folder / "a.txt" gives "<folder>/a.txt" without creating the file.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  static void Write(const std::string& path, const std::string& bytes) {
    // Replaces any existing file; Read returns the bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

}  // namespace tarvonel::testing
