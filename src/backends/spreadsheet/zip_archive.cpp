/*
 * Builds a zip archive in one in-memory string. Begin writes a member's local header with a zero
 * checksum and sizes. Add feeds the member's bytes through a CRC and one shared raw deflate
 * stream, which appends directly to the output. End runs from the next Begin or from Finish; it
 * flushes the stream and patches the header in place. Finish appends the central directory and the
 * end record, and checks every size and offset against the 32-bit limit.
 */
#include "backends/spreadsheet/zip_archive.h"

#include <array>

namespace tarvonel::spreadsheet {
namespace {

constexpr uint64_t kLimit = 0xFFFFFFFFu;  // the classic fields' 32 bits
constexpr uint16_t kVersion = 20;         // deflate
constexpr uint16_t kDeflated = 8;
// 1 January 1980, the format's first day: the same file for the same workbook.
constexpr uint16_t kDosTime = 0;
// A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day in the low
// bits, so this is year 0, month 1, day 1.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Patch32(std::string& out, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

[[noreturn]] void TooLarge() { throw ZipError("o livro ultrapassa os 4 GiB que um ficheiro .xlsx pode ter"); }
[[noreturn]] void NoMemory() { throw ZipError("memória insuficiente para comprimir o livro"); }

}  // namespace

ZipArchive::ZipArchive() {
  // Negative window bits make zlib write raw deflate data with no zlib header or trailer, the form
  // a zip member holds.
  if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    NoMemory();
}

ZipArchive::~ZipArchive() { deflateEnd(&stream_); }

void ZipArchive::Begin(std::string name) {
  // The previous member's stream must be finished and its header patched before the next header is
  // appended after its data.
  End();
  // The end record stores the entry count in 16-bit fields.
  if (entries_.size() >= 0xFFFF) throw ZipError("demasiadas partes num livro .xlsx");
  Entry entry;
  entry.offset = out_.size();
  entry.name = std::move(name);
  // Local header; the checksum and sizes are filled in when the member ends.
  Put32(out_, 0x04034b50);
  Put16(out_, kVersion);
  Put16(out_, 0);
  Put16(out_, kDeflated);
  Put16(out_, kDosTime);
  Put16(out_, kDosDate);
  // These hold the CRC, compressed size and size at offsets 14, 18 and 22. They come after the
  // 4-byte signature and five 2-byte fields (4 + 5×2 = 14).
  Put32(out_, 0);
  Put32(out_, 0);
  Put32(out_, 0);
  Put16(out_, static_cast<uint16_t>(entry.name.size()));
  Put16(out_, 0);
  out_ += entry.name;
  entries_.push_back(std::move(entry));
  if (deflateReset(&stream_) != Z_OK) NoMemory();
  open_ = true;
}

void ZipArchive::Add(std::string_view data) {
  if (!open_ || data.empty()) return;
  Entry& entry = entries_.back();
  entry.size += data.size();
  // The size is checked before the CRC and deflate, so nothing of an oversized chunk is
  // compressed.
  if (entry.size > kLimit) TooLarge();
  entry.crc = static_cast<uint32_t>(
      crc32_z(entry.crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  Deflate(data, Z_NO_FLUSH);
}

void ZipArchive::Deflate(std::string_view data, int flush) {
  std::array<char, 65536> chunk;
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream_.avail_in = static_cast<uInt>(data.size());
  while (true) {
    stream_.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream_.avail_out = static_cast<uInt>(chunk.size());
    const int rc = deflate(&stream_, flush);
    if (rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) NoMemory();
    out_.append(chunk.data(), chunk.size() - stream_.avail_out);
    if (out_.size() > kLimit) TooLarge();
    // Without Z_FINISH, a chunk left partly empty means deflate has taken all the input and has
    // nothing more to give. With Z_FINISH, the loop runs until the end of the stream is written.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0) break;
  }
}

void ZipArchive::End() {
  if (!open_) return;
  open_ = false;
  Deflate({}, Z_FINISH);
  Entry& entry = entries_.back();
  // The compressed data is everything after the fixed 30-byte header (26 bytes of fields plus the
  // two length fields) and the name.
  entry.compressed = out_.size() - (entry.offset + 30 + entry.name.size());
  Patch32(out_, entry.offset + 14, entry.crc);
  Patch32(out_, entry.offset + 18, entry.compressed);
  Patch32(out_, entry.offset + 22, entry.size);
}

std::string ZipArchive::Finish() {
  End();
  const uint64_t directory = out_.size();
  for (const Entry& e : entries_) {
    Put32(out_, 0x02014b50);
    Put16(out_, kVersion);
    Put16(out_, kVersion);
    Put16(out_, 0);
    Put16(out_, kDeflated);
    Put16(out_, kDosTime);
    Put16(out_, kDosDate);
    Put32(out_, e.crc);
    Put32(out_, e.compressed);
    Put32(out_, e.size);
    Put16(out_, static_cast<uint16_t>(e.name.size()));
    Put16(out_, 0);  // extra field
    Put16(out_, 0);  // comment
    Put16(out_, 0);  // disk
    Put16(out_, 0);  // internal attributes
    Put32(out_, 0);  // external attributes
    Put32(out_, e.offset);
    out_ += e.name;
  }
  const uint64_t directorySize = out_.size() - directory;
  // The end record stores the directory's offset and size in 32 bits, so the total is checked
  // before that record is written.
  if (out_.size() > kLimit) TooLarge();
  Put32(out_, 0x06054b50);
  Put16(out_, 0);
  Put16(out_, 0);
  Put16(out_, static_cast<uint16_t>(entries_.size()));
  Put16(out_, static_cast<uint16_t>(entries_.size()));
  Put32(out_, directorySize);
  Put32(out_, directory);
  Put16(out_, 0);
  entries_.clear();
  return std::move(out_);
}

}  // namespace tarvonel::spreadsheet
