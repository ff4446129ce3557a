/*
 * Sorts UTF-8 texts in Portuguese order through ICU, behind CollationKey and CollateUtf8. Both try
 * collation_ascii first and reach ICU only for text with a byte outside ASCII, and each thread
 * opens its own collator on first use.
 */
#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

#include "engine/data/collation.h"
#include "engine/data/collation_ascii.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

// One collator per thread, opened on first use.
UCollator* Collator() {
  struct Closer {
    void operator()(UCollator* c) const { ucol_close(c); }
  };
  // thread_local: threads share no collator, and Closer closes each one when its thread ends.
  thread_local std::unique_ptr<UCollator, Closer> collator;
  if (!collator) {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(ucol_open("pt", &status));
    if (U_FAILURE(status) || !collator)
      Raise(tarvonel::err::kCannotCreateObject,
            std::string("Não foi possível abrir a ordenação portuguesa: ") + u_errorName(status),
            "Tarvonel.Report");
  }
  return collator.get();
}

}  // namespace

std::string CollationKey(std::string_view utf8) {
  std::string ascii;
  if (AsciiCollationKey(utf8, ascii)) return ascii;
  const std::u16string s = text::ToUtf16(std::string(utf8));
  const auto* chars = reinterpret_cast<const UChar*>(s.data());
  const int32_t length = static_cast<int32_t>(s.size());
  // ICU takes UTF-16, and the first buffer is four bytes per UTF-16 unit, at least 16 (3 units try
  // 16 bytes). A longer key reports its length in need and is made again at that size.
  std::string bytes(std::max<size_t>(16, s.size() * 4), '\0');
  int32_t need = ucol_getSortKey(Collator(), chars, length, reinterpret_cast<uint8_t*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size()));
  if (need > static_cast<int32_t>(bytes.size())) {
    bytes.resize(static_cast<size_t>(need));
    need = ucol_getSortKey(Collator(), chars, length, reinterpret_cast<uint8_t*>(bytes.data()), need);
  }
  bytes.resize(need > 0 ? static_cast<size_t>(need) : 0);
  return bytes;
}

int CollateUtf8(std::string_view a, std::string_view b) {
  if (int r; AsciiCollate(a, b, r)) return r;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(Collator(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  // On an ICU error the texts are compared as plain bytes instead.
  if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

}  // namespace tarvonel::engine
