/*
 * Turns a double into the decimal it stands for and does decimal work on that string of digits. Of
 * finds the digits, ToFixed rounds them half away from zero by looking at the first digit dropped,
 * and Round reads the result back as a double. Sum keeps a running total as an integer count of
 * 10^-scale_ units, and alongside it a compensated double sum to fall back on once the exact total
 * no longer fits.
 */
#include "core/decimal_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvonel::decimal {

namespace {

// "d.ddde+XX" as written by to_chars in scientific form, into a Decimal.
Decimal FromScientific(const char* first, const char* last, bool negative) {
  Decimal d;
  d.negative = negative;
  d.digits.clear();
  const char* p = first;
  for (; p != last && *p != 'e'; ++p)
    if (*p != '.') d.digits += *p;
  int exp10 = 0;
  if (p != last) {
    ++p;
    if (p != last && *p == '+') ++p;  // from_chars takes no plus sign
    std::from_chars(p, last, exp10);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Example: "2.675e+00" gives digits 2675 and exponent 0 - 4 + 1 = -3, that is 2675 x 10^-3.
  d.exponent = exp10 - static_cast<int>(d.digits.size()) + 1;
  return d;
}

}  // namespace

Decimal Of(double x) {
  Decimal d;
  if (x == 0 || !std::isfinite(x)) return d;
  const double a = std::fabs(x);
  if (a == std::trunc(a)) {
    // Every digit of a whole number, exactly, however large.
    const int n = std::snprintf(nullptr, 0, "%.0f", a);
    d.digits.assign(static_cast<size_t>(n), '\0');
    std::snprintf(d.digits.data(), d.digits.size() + 1, "%.0f", a);
    d.negative = x < 0;
    return d;
  }
  char buf[64];
  const auto shortest = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  d = FromScientific(buf, shortest.ptr, x < 0);
  // Example: the shortest text of 1.1 * 3 has 17 digits. Its 15-digit form, 3.30000000000000,
  // reads back one unit in the last place away, so the digits become 33 with exponent -1.
  if (d.digits.size() > 15 && a < 1e15) {
    char b15[64];
    const auto r = std::to_chars(b15, b15 + sizeof b15, a, std::chars_format::scientific, 14);
    const double t = std::strtod(std::string(b15, r.ptr).c_str(), nullptr);
    const double ulp = std::nextafter(a, HUGE_VAL) - a;
    if (std::fabs(a - t) <= 4 * ulp) d = FromScientific(b15, r.ptr, x < 0);
  }
  if (d.digits == "0") d.negative = false;
  return d;
}

Fixed ToFixed(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  const Decimal d = Of(x);
  Fixed f;
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent >= 0) {
    f.whole = d.digits + std::string(static_cast<size_t>(d.exponent), '0');
  } else if (n + d.exponent > 0) {
    f.whole = d.digits.substr(0, static_cast<size_t>(n + d.exponent));
    f.fraction = d.digits.substr(static_cast<size_t>(n + d.exponent));
  } else {
    f.whole = "0";
    f.fraction = std::string(static_cast<size_t>(-d.exponent - n), '0') + d.digits;
  }
  // The digits are the exact decimal, so the first dropped digit alone decides. 2.675 to 2 places
  // splits into "2" and "675"; the 5 rounds up, giving 2.68. 9.996 carries through every 9 into
  // 10.00.
  const bool up = static_cast<int>(f.fraction.size()) > decimals && f.fraction[static_cast<size_t>(decimals)] >= '5';
  f.fraction.resize(static_cast<size_t>(decimals), '0');
  if (up) {
    // Carry from the last kept digit up through the whole part.
    std::string all = f.whole + f.fraction;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0 && all[static_cast<size_t>(i)] == '9'; --i) all[static_cast<size_t>(i)] = '0';
    if (i < 0)
      all.insert(all.begin(), '1');
    else
      ++all[static_cast<size_t>(i)];
    f.whole = all.substr(0, all.size() - f.fraction.size());
    f.fraction = all.substr(all.size() - f.fraction.size());
  }
  const size_t lead = f.whole.find_first_not_of('0');
  f.whole = lead == std::string::npos ? "0" : f.whole.substr(lead);
  f.negative = d.negative && (f.whole != "0" || f.fraction.find_first_not_of('0') != std::string::npos);
  return f;
}

double Round(double x, int decimals) {
  if (!std::isfinite(x) || x == std::trunc(x)) return x;
  const Fixed f = ToFixed(x, decimals);
  const double r = std::strtod((f.whole + "." + f.fraction).c_str(), nullptr);
  return x < 0 ? -r : r;
}

namespace {

constexpr __int128 kLimit = static_cast<__int128>(1) << 125;  // room to add before checking again

// Multiplies by 10, `by` times, refusing before any step could pass kLimit. On refusal v is left
// partly scaled, and every caller then drops exact_.
bool Scale(__int128& v, int by) {
  for (; by > 0; --by) {
    if (v > kLimit / 10 || v < -kLimit / 10) return false;
    v *= 10;
  }
  return true;
}

}  // namespace

void Sum::Add(double x) {
  // Neumaier's compensated sum, kept alongside for when the decimals overflow.
  const double t = hi_ + x;
  if (std::isfinite(t))
    lo_ += std::fabs(hi_) >= std::fabs(x) ? (hi_ - t) + x : (x - t) + hi_;
  hi_ = t;
  if (!exact_) return;
  if (!std::isfinite(x) || std::fabs(x) > 1e30) {
    exact_ = false;
    return;
  }
  const Decimal d = Of(x);
  // At most 36 digits keeps v below 10^36, well inside 128 bits; the exponent bound keeps the
  // number of scaling steps small.
  if (d.digits.size() > 36 || d.exponent < -60) {
    exact_ = false;
    return;
  }
  __int128 v = 0;
  for (const char c : d.digits) v = v * 10 + (c - '0');
  if (d.negative) v = -v;
  int places = -d.exponent;
  if (places < 0) {
    if (!Scale(v, -places)) {
      exact_ = false;
      return;
    }
    places = 0;
  }
  // Both terms are brought to the larger number of places. Adding 1.115 gives units 1115 at scale
  // 3; adding 2.5 then scales 25 to 2500, for 3615.
  if (places > scale_) {
    if (!Scale(units_, places - scale_)) {
      exact_ = false;
      return;
    }
    scale_ = places;
  } else if (!Scale(v, scale_ - places)) {
    exact_ = false;
    return;
  }
  units_ += v;
  if (units_ > kLimit || units_ < -kLimit) exact_ = false;
}

double Sum::Value() const {
  // The compensated sum is kept from the first Add, so the fallback covers every value, not only
  // those added after exact_ was dropped.
  if (!exact_) return hi_ + lo_;
  if (units_ == 0) return 0;
  unsigned __int128 u = units_ < 0 ? static_cast<unsigned __int128>(-units_) : static_cast<unsigned __int128>(units_);
  std::string digits;
  while (u > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  // The exact total becomes text such as "3615e-3", so that strtod rounds it to a double only
  // once.
  const std::string text = (units_ < 0 ? "-" : "") + digits + "e-" + std::to_string(scale_);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace tarvonel::decimal
