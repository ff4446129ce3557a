#include "engine/data/collation_ascii.h"

#include <unicode/uvernum.h>

#include <array>
#include <cstdint>
#include <utility>

namespace tarvonel::engine {
namespace {

// ICU's root collation (Portuguese has no tailoring) of each ASCII character
// in ICU 72 (CLDR 42): its primary weight (one or two bytes) and tertiary
// weight; every one has the common secondary weight. A tertiary of 0 marks a
// character that collation ignores (control characters).
struct Weights {
  uint8_t primary1, primary2, tertiary;
};
constexpr Weights kWeights[128] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 00
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 04
    {0x00, 0x00, 0x00}, {0x03, 0x04, 0x05}, {0x03, 0x06, 0x05}, {0x03, 0x08, 0x05},  // 08
    {0x03, 0x0A, 0x05}, {0x03, 0x0C, 0x05}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 0C
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 10
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 14
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 18
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 1C
    {0x04, 0x00, 0x05}, {0x07, 0x5A, 0x05}, {0x09, 0x7C, 0x05}, {0x0A, 0xAA, 0x05},  // 20
    {0x0D, 0x90, 0x05}, {0x0A, 0xAC, 0x05}, {0x0A, 0xA4, 0x05}, {0x09, 0x6E, 0x05},  // 24
    {0x09, 0x92, 0x05}, {0x09, 0x94, 0x05}, {0x0A, 0x94, 0x05}, {0x0C, 0x7A, 0x05},  // 28
    {0x06, 0x00, 0x05}, {0x05, 0x0E, 0x05}, {0x08, 0x00, 0x05}, {0x0A, 0x9E, 0x05},  // 2C
    {0x13, 0x00, 0x05}, {0x15, 0x00, 0x05}, {0x17, 0x00, 0x05}, {0x19, 0x00, 0x05},  // 30
    {0x1B, 0x00, 0x05}, {0x1D, 0x00, 0x05}, {0x1F, 0x00, 0x05}, {0x21, 0x00, 0x05},  // 34
    {0x23, 0x00, 0x05}, {0x25, 0x00, 0x05}, {0x07, 0x36, 0x05}, {0x07, 0x2A, 0x05},  // 38
    {0x0C, 0x82, 0x05}, {0x0C, 0x84, 0x05}, {0x0C, 0x86, 0x05}, {0x07, 0x64, 0x05},  // 3C
    {0x0A, 0x92, 0x05}, {0x2A, 0x00, 0xDC}, {0x2C, 0x00, 0xDC}, {0x2E, 0x00, 0xDC},  // 40
    {0x30, 0x00, 0xDC}, {0x32, 0x00, 0xDC}, {0x34, 0x00, 0xDC}, {0x36, 0x00, 0xDC},  // 44
    {0x38, 0x00, 0xDC}, {0x3A, 0x00, 0xDC}, {0x3C, 0x00, 0xDC}, {0x3E, 0x00, 0xDC},  // 48
    {0x40, 0x00, 0xDC}, {0x42, 0x00, 0xDC}, {0x44, 0x00, 0xDC}, {0x46, 0x00, 0xDC},  // 4C
    {0x48, 0x00, 0xDC}, {0x4A, 0x00, 0xDC}, {0x4C, 0x00, 0xDC}, {0x4E, 0x00, 0xDC},  // 50
    {0x50, 0x00, 0xDC}, {0x52, 0x00, 0xDC}, {0x54, 0x00, 0xDC}, {0x56, 0x00, 0xE0},  // 54
    {0x58, 0x00, 0xDC}, {0x5A, 0x00, 0xDC}, {0x5C, 0x00, 0xDC}, {0x09, 0x96, 0x05},  // 58
    {0x0A, 0xA0, 0x05}, {0x09, 0x98, 0x05}, {0x0C, 0x0A, 0x05}, {0x05, 0x0A, 0x05},  // 5C
    {0x0C, 0x04, 0x05}, {0x2A, 0x00, 0x05}, {0x2C, 0x00, 0x05}, {0x2E, 0x00, 0x05},  // 60
    {0x30, 0x00, 0x05}, {0x32, 0x00, 0x05}, {0x34, 0x00, 0x05}, {0x36, 0x00, 0x05},  // 64
    {0x38, 0x00, 0x05}, {0x3A, 0x00, 0x05}, {0x3C, 0x00, 0x05}, {0x3E, 0x00, 0x05},  // 68
    {0x40, 0x00, 0x05}, {0x42, 0x00, 0x05}, {0x44, 0x00, 0x05}, {0x46, 0x00, 0x05},  // 6C
    {0x48, 0x00, 0x05}, {0x4A, 0x00, 0x05}, {0x4C, 0x00, 0x05}, {0x4E, 0x00, 0x05},  // 70
    {0x50, 0x00, 0x05}, {0x52, 0x00, 0x05}, {0x54, 0x00, 0x05}, {0x56, 0x00, 0x05},  // 74
    {0x58, 0x00, 0x05}, {0x5A, 0x00, 0x05}, {0x5C, 0x00, 0x05}, {0x09, 0x9A, 0x05},  // 78
    {0x0C, 0x8A, 0x05}, {0x09, 0x9C, 0x05}, {0x0C, 0x8E, 0x05}, {0x00, 0x00, 0x00},  // 7C
};

#if U_ICU_VERSION_MAJOR_NUM == 72
constexpr bool kTableMatchesIcu = true;
#else
constexpr bool kTableMatchesIcu = false;
#endif

constexpr uint8_t kLevelSeparator = 0x01;
constexpr uint8_t kCommon = 0x05;
// How ICU shortens runs of the common weight: a run at the end of a level
// counts up from the common byte, one before a higher weight counts down from
// the top byte, and a run too long for one byte spills whole "middle" bytes.
constexpr int kSecondaryMaxCount = 0x21;
constexpr uint8_t kSecondaryMiddle = 0x25;
constexpr int kTertiaryMaxCount = 0x61;
constexpr uint8_t kTertiaryMiddle = 0x65;
constexpr uint8_t kTertiaryHigh = 0xC5;

void RunAtEnd(std::string& key, size_t run, int maxCount, uint8_t middle) {
  if (run == 0) return;
  size_t rest = run - 1;
  for (; rest >= static_cast<size_t>(maxCount); rest -= maxCount) key += static_cast<char>(middle);
  key += static_cast<char>(kCommon + rest);
}

void RunBeforeHigher(std::string& key, size_t run) {
  size_t rest = run - 1;
  for (; rest >= static_cast<size_t>(kTertiaryMaxCount); rest -= kTertiaryMaxCount)
    key += static_cast<char>(kTertiaryMiddle);
  key += static_cast<char>(kTertiaryHigh - rest);
}

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool AsciiCollationAvailable() { return kTableMatchesIcu; }

bool AsciiCollationKey(std::string_view text, std::string& key) {
  if (!kTableMatchesIcu || !IsAscii(text)) return false;
  std::string out;
  out.reserve(text.size() * 3 + 8);
  size_t weighted = 0;
  for (const char c : text) {
    const Weights& w = kWeights[static_cast<unsigned char>(c)];
    if (w.tertiary == 0) continue;
    ++weighted;
    out += static_cast<char>(w.primary1);
    if (w.primary2 != 0) out += static_cast<char>(w.primary2);
  }
  out += static_cast<char>(kLevelSeparator);
  RunAtEnd(out, weighted, kSecondaryMaxCount, kSecondaryMiddle);
  out += static_cast<char>(kLevelSeparator);
  size_t run = 0;
  for (const char c : text) {
    const uint8_t t = kWeights[static_cast<unsigned char>(c)].tertiary;
    if (t == 0) continue;
    if (t == kCommon) {
      ++run;
      continue;
    }
    if (run != 0) RunBeforeHigher(out, run);  // every other ASCII tertiary is above the common one
    run = 0;
    out += static_cast<char>(t);
  }
  RunAtEnd(out, run, kTertiaryMaxCount, kTertiaryMiddle);
  out += '\0';
  key = std::move(out);
  return true;
}

namespace {

// The bytes of a key's primary level, one at a time: a comparison that is
// settled by the first letters never looks at the rest.
class PrimaryBytes {
 public:
  explicit PrimaryBytes(std::string_view text) : text_(text) {}
  // The next byte, or -1 at the level's end.
  int Next() {
    if (second_ != 0) return std::exchange(second_, 0);
    for (; pos_ < text_.size(); ++pos_) {
      const Weights& w = kWeights[static_cast<unsigned char>(text_[pos_])];
      if (w.tertiary == 0) continue;
      ++pos_;
      second_ = w.primary2;
      return w.primary1;
    }
    return -1;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  uint8_t second_ = 0;
};

// The bytes of a key's tertiary level, runs of the common weight shortened
// as AsciiCollationKey shortens them.
class TertiaryBytes {
 public:
  explicit TertiaryBytes(std::string_view text) : text_(text) {}
  int Next() {
    if (middles_ != 0) {
      --middles_;
      return middle_;
    }
    if (queued_ != queueEnd_) return queue_[queued_++];
    size_t run = 0;
    uint8_t t = 0;
    for (; pos_ < text_.size(); ++pos_) {
      t = kWeights[static_cast<unsigned char>(text_[pos_])].tertiary;
      if (t == 0) continue;
      if (t != kCommon) break;
      ++run;
    }
    queued_ = queueEnd_ = 0;
    if (pos_ < text_.size()) {
      if (run != 0) Queue(run - 1, kTertiaryMaxCount, kTertiaryMiddle, kTertiaryHigh - (run - 1) % kTertiaryMaxCount);
      queue_[queueEnd_++] = t;
      ++pos_;
    } else if (run != 0) {
      Queue(run - 1, kTertiaryMaxCount, kTertiaryMiddle, kCommon + (run - 1) % kTertiaryMaxCount);
    } else {
      return -1;
    }
    return Next();
  }

 private:
  void Queue(size_t rest, int maxCount, uint8_t middle, size_t last) {
    middles_ = rest / static_cast<size_t>(maxCount);
    middle_ = middle;
    queue_[queueEnd_++] = static_cast<uint8_t>(last);
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t middles_ = 0;
  uint8_t middle_ = 0;
  uint8_t queue_[2] = {};
  int queued_ = 0, queueEnd_ = 0;
};

// Compares two levels byte by byte; a level that ends first sorts first, as
// the separator after it is below every weight.
template <class Bytes>
int CompareLevel(std::string_view a, std::string_view b) {
  Bytes x(a), y(b);
  for (;;) {
    const int p = x.Next(), q = y.Next();
    if (p != q) return p < q ? -1 : 1;
    if (p < 0) return 0;
  }
}

}  // namespace

// As comparing the two keys, without making them: the primary levels decide
// unless they are equal, and then so are the secondary ones (the primary
// bytes spell the weights one way only, so equal bytes mean as many weighted
// characters), leaving the tertiary levels. SQLite calls this for every
// comparison of a sort.
bool AsciiCollate(std::string_view a, std::string_view b, int& result) {
  if (!kTableMatchesIcu || !IsAscii(a) || !IsAscii(b)) return false;
  if (a == b) {
    result = 0;
    return true;
  }
  result = CompareLevel<PrimaryBytes>(a, b);
  if (result == 0) result = CompareLevel<TertiaryBytes>(a, b);
  return true;
}

}  // namespace tarvonel::engine
