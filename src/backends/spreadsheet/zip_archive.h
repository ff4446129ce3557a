// A zip archive built in memory, its members deflated with zlib: the
// container of an .xlsx package. Sizes and offsets stay below 4 GiB (no
// ZIP64); a larger archive is refused rather than written wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace tarvonel::spreadsheet {

// Why an archive cannot be made, in Portuguese (what()).
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Starts a member (ending the one before); its bytes follow through Add.
  void Begin(std::string name);
  void Add(std::string_view data);
  // Ends the last member, writes the central directory and gives the whole
  // archive; the archive is empty afterwards.
  std::string Finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };
  void End();
  void Deflate(std::string_view data, int flush);

  std::string out_;
  std::vector<Entry> entries_;
  z_stream stream_{};
  bool open_ = false;
};

}  // namespace tarvonel::spreadsheet
