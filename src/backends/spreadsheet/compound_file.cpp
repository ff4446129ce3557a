/*
 * Builds a complete version-3 compound file holding one stream in a single zero-filled buffer. The
 * layout is the header sector, then the stream's sectors, one directory sector, the allocation
 * table sectors and any extra table-index sectors, in that order. Sector numbers leave out the
 * header, so sector n starts at byte 512 * (n + 1). A fixed-point loop sizes the tables first,
 * because they must also describe their own sectors; every other position follows from those
 * counts.
 */
#include "backends/spreadsheet/compound_file.h"

#include <cstdint>
#include <vector>

#include "core/text.h"

namespace tarvonel::spreadsheet {
namespace {

constexpr uint32_t kSector = 512;
// One table sector holds 128 four-byte sector numbers.
constexpr uint32_t kPerSector = kSector / 4;
// The header itself lists this many table sectors; more need index sectors.
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

void Put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up, e.g. Ceil(4096, 512) = 8 and Ceil(4097, 512) = 9.
uint32_t Ceil(uint64_t n, uint64_t d) { return static_cast<uint32_t>((n + d - 1) / d); }

// One 128-byte directory entry.
void DirEntry(std::string& out, size_t at, std::string_view name, uint8_t type, uint32_t child,
              uint32_t start, uint32_t size) {
  // Names are cut to 31 UTF-16 units so the 64-byte field keeps room for a terminating zero, which
  // the zero-filled buffer supplies.
  const std::u16string wide = text::ToUtf16(name);
  for (size_t i = 0; i < wide.size() && i < 31; ++i) Put16(out, at + 2 * i, wide[i]);
  // The length is in bytes and includes the terminator, e.g. "Root Entry" has 10 units, giving 22.
  Put16(out, at + 64, static_cast<uint16_t>(2 * (std::min<size_t>(wide.size(), 31) + 1)));
  out[at + 66] = static_cast<char>(type);
  out[at + 67] = 1;  // black
  // No left or right sibling: the root's only child is the stream, so the tree has a single node
  // below the root.
  Put32(out, at + 68, kNoStream);
  Put32(out, at + 72, kNoStream);
  Put32(out, at + 76, child);
  Put32(out, at + 116, start);
  Put32(out, at + 120, size);
}

}  // namespace

std::string BuildCompoundFile(std::string_view streamName, std::string_view stream) {
  // A short stream is declared as 4096 bytes; its tail stays zero from the buffer fill, and at
  // that size it belongs in regular sectors.
  const uint64_t size = std::max<uint64_t>(stream.size(), kMiniCutoff);
  const uint32_t streamSectors = Ceil(size, kSector);
  const uint32_t dirSectors = 1;  // root and one stream fit in one sector
  // The tables describe themselves too: grow them until they cover everything.
  uint32_t fatSectors = 0, difatSectors = 0;
  // Example: a 4096-byte stream gives 8 stream sectors plus 1 directory sector, 9 in all, so
  // needFat = 1. The second pass counts 10 sectors, still 1, and the loop stops. Past 109 table
  // sectors, each index sector adds 127 entries plus a link to the next.
  for (;;) {
    const uint32_t total = streamSectors + dirSectors + fatSectors + difatSectors;
    const uint32_t needFat = Ceil(total, kPerSector);
    const uint32_t needDifat = needFat > kHeaderDifat ? Ceil(needFat - kHeaderDifat, kPerSector - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const uint32_t dirStart = streamSectors;
  const uint32_t fatStart = dirStart + dirSectors;
  const uint32_t difatStart = fatStart + fatSectors;
  const uint32_t totalSectors = difatStart + difatSectors;

  // Adds one sector for the header in front of all counted sectors.
  std::string out(static_cast<size_t>(kSector) * (1 + totalSectors), '\0');
  // Header.
  static const unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(kSignature[i]);
  Put16(out, 24, 0x003E);  // minor version
  Put16(out, 26, 0x0003);  // major version 3: 512-byte sectors
  Put16(out, 28, 0xFFFE);  // little-endian
  Put16(out, 30, 9);       // sector shift
  Put16(out, 32, 6);       // mini sector shift
  Put32(out, 44, fatSectors);
  Put32(out, 48, dirStart);
  Put32(out, 56, kMiniCutoff);
  // The stream is at least the cutoff, so it never goes to a mini stream and no mini table is
  // needed.
  Put32(out, 60, kEndOfChain);  // no mini allocation table
  Put32(out, 64, 0);
  Put32(out, 68, difatSectors ? difatStart : kEndOfChain);
  Put32(out, 72, difatSectors);
  // Lists the first 109 table sectors; unused slots are marked free.
  for (uint32_t i = 0; i < kHeaderDifat; ++i)
    Put32(out, 76 + 4 * i, i < fatSectors ? fatStart + i : kFree);

  auto sectorAt = [&](uint32_t sector) { return static_cast<size_t>(kSector) * (1 + sector); };
  // Stream.
  std::copy(stream.begin(), stream.end(), out.begin() + sectorAt(0));
  // Directory: the root storage and the stream as its only child.
  const size_t dir = sectorAt(dirStart);
  // The root is of type 5, its child is entry 1 (the stream), and its start and size of zero mean
  // there is no mini stream.
  DirEntry(out, dir, "Root Entry", 5, 1, kEndOfChain, 0);
  // The stream entry is of type 2, starts at sector 0 and records the padded size.
  DirEntry(out, dir + 128, streamName, 2, kNoStream, 0, static_cast<uint32_t>(size));
  // The directory sector holds four entries; the last two stay unused, with all their links set to
  // no stream.
  for (int i = 2; i < 4; ++i) {
    Put32(out, dir + 128 * i + 68, kNoStream);
    Put32(out, dir + 128 * i + 72, kNoStream);
    Put32(out, dir + 128 * i + 76, kNoStream);
  }
  // Allocation table.
  std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * kPerSector, kFree);
  // The stream sectors form one chain in order, e.g. 0→1→…→7→end of chain.
  for (uint32_t i = 0; i < streamSectors; ++i) fat[i] = i + 1 < streamSectors ? i + 1 : kEndOfChain;
  fat[dirStart] = kEndOfChain;
  for (uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
  for (uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;
  // The table sectors are consecutive, so the whole table is written as one run starting at
  // fatStart.
  for (size_t i = 0; i < fat.size(); ++i) Put32(out, sectorAt(fatStart) + 4 * i, fat[i]);
  // Table sectors beyond the header's 109, in a chain of their own.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t at = sectorAt(difatStart + d);
    for (uint32_t i = 0; i < kPerSector - 1; ++i) {
      // Each index sector continues the header's list: sector d covers table sectors 109 + 127*d
      // onwards.
      const uint32_t fatIndex = kHeaderDifat + d * (kPerSector - 1) + i;
      Put32(out, at + 4 * i, fatIndex < fatSectors ? fatStart + fatIndex : kFree);
    }
    // The last slot links to the next index sector, or ends the chain.
    Put32(out, at + 4 * (kPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
  }
  return out;
}

}  // namespace tarvonel::spreadsheet
