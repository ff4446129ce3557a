// A file written whole or not at all: the content goes to a temporary file
// beside the target, which replaces the target only when complete. Links
// are written through, a read-only target is refused and a replaced file
// keeps its mode (see core/file_replacement.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvonel::system {
class FileReplacement;
}

namespace tarvonel::spreadsheet {

class AtomicFile {
 public:
  // Checks the target and reserves the temporary file; error 1004 when the
  // target may not be replaced or the folder refuses the temporary file.
  explicit AtomicFile(std::string target);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::string& TempPath() const;
  // Writes `data` to the temporary file (for writers that keep it in memory).
  void Write(std::string_view data);
  // Flushes the temporary file to disk and renames it over the target, with
  // the target's permissions when it exists; error 1004 on failure.
  void Commit();

 private:
  std::string target_;
  std::unique_ptr<system::FileReplacement> file_;
};

// Error 1004 "Não foi possível gravar o ficheiro <path>: <reason>".
[[noreturn]] void RaiseSaveError(const std::string& path, const std::string& reason);

}  // namespace tarvonel::spreadsheet
