// Reading a fuzzer's bytes as a sequence of small choices. Every read
// succeeds: past the end it gives zeros and empty texts, so any input is a
// valid program for a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

namespace tarvonel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return bytes_.empty(); }
  uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // A number in [0, limit).
  uint32_t Below(uint32_t limit) {
    const uint32_t v = Byte() | (static_cast<uint32_t>(Byte()) << 8);
    return limit == 0 ? 0 : v % limit;
  }
  template <class T>
  T Raw() {
    T value{};
    const size_t n = std::min(sizeof(T), bytes_.size());
    std::memcpy(&value, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return value;
  }
  // A text of at most `max` bytes, its length taken from the input.
  std::string Text(size_t max) {
    const size_t n = std::min<size_t>({Byte(), max, bytes_.size()});
    std::string s(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return s;
  }
  // A text up to the next `end` byte (or the rest), the separator dropped.
  std::string Until(char end) {
    const size_t at = bytes_.find(end);
    std::string s(bytes_.substr(0, at));
    bytes_.remove_prefix(at == std::string_view::npos ? bytes_.size() : at + 1);
    return s;
  }
  std::string Rest() {
    std::string s(bytes_);
    bytes_ = {};
    return s;
  }

 private:
  std::string_view bytes_;
};

// An invariant broken: says which and stops, so the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Broken(what, detail);
}

// Whether a known fault, fixed elsewhere and not here yet, is to be stepped
// around (TARVONEL_FUZZ_SKIP, a comma-separated list of names), so a long run
// goes on finding new ones. Replays never set it.
inline bool Skipped(const char* known) {
  const char* list = std::getenv("TARVONEL_FUZZ_SKIP");
  if (list == nullptr) return false;
  const std::string all = std::string(",") + list + ",";
  return all.find(std::string(",") + known + ",") != std::string::npos;
}

// Bytes shown with C escapes, for the messages above.
inline std::string Shown(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace tarvonel::fuzz
