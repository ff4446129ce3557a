/*
 * Formats and parses numbers, dates and times by a set of regional conventions: decimal and
 * thousands separators, the date order and the date and time separators. FromUserLocale fills
 * these from the environment's locale and keeps the defaults of Portuguese where the locale says
 * nothing. The Format methods join zero-padded parts with the separators. The Parse methods accept
 * that output and looser variants, return false on any text they reject, and set `out` only on
 * success.
 */
#include "core/regional.h"

#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>

#include "core/error.h"

namespace tarvonel {
namespace {

std::string Pad2(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Reads at most `maxDigits` unsigned decimal digits from `pos`, advancing it; true only when at
// least one digit was read.
bool ReadInt(const std::string& s, size_t& pos, int& out, int maxDigits) {
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) && s[pos] >= '0' &&
         s[pos] <= '9') {
    out = out * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > start;
}

}  // namespace

Regional Regional::Portuguese() { return Regional{}; }

namespace {
// The locale the environment names for a category, as setlocale(cat, "")
// would take it.
std::string EnvironmentLocale(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

// The C and POSIX locales say nothing about the user's formats.
bool IsNeutralLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}
}  // namespace

Regional Regional::FromUserLocale() {
  Regional r;
  // Skipping newlocale when both categories are neutral keeps the defaults instead of the C
  // locale's "." separator.
  if (IsNeutralLocale(EnvironmentLocale("LC_NUMERIC")) &&
      IsNeutralLocale(EnvironmentLocale("LC_TIME")))
    return r;
  // An unknown or uninstalled locale makes newlocale fail, and the defaults are kept.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return r;
  const char* dec = nl_langinfo_l(RADIXCHAR, loc);
  const char* thou = nl_langinfo_l(THOUSEP, loc);
  if (dec && *dec) r.decimalSeparator = dec;
  r.thousandsSeparator = thou ? thou : "";
  // A thousands separator equal to the decimal one would never be reached in ParseNumber, which
  // tests the decimal separator first, so it is dropped.
  if (r.thousandsSeparator == r.decimalSeparator) r.thousandsSeparator.clear();
  if (const char* fmt = nl_langinfo_l(D_FMT, loc); fmt && *fmt) {
    const std::string f = fmt;
    // The order comes from the positions of the fields, e.g. "%d/%m/%Y" gives d=0, m=3, y=6, so
    // DayMonthYear; "%m/%d/%y" gives MonthDayYear; "%Y-%m-%d" gives YearMonthDay.
    const size_t d = f.find("%d"), m = f.find("%m");
    size_t y = f.find("%Y");
    if (y == std::string::npos) y = f.find("%y");
    if (d != std::string::npos && m != std::string::npos && y != std::string::npos) {
      if (y < m && m < d) r.dateOrder = DateOrder::YearMonthDay;
      else if (m < d) r.dateOrder = DateOrder::MonthDayYear;
      else r.dateOrder = DateOrder::DayMonthYear;
      // The first of '/', '-' or '.' in the format becomes the separator, e.g. "." for "%d.%m.%Y";
      // with none the default stays.
      for (char c : f) {
        if (c == '/' || c == '-' || c == '.') {
          r.dateSeparator = std::string(1, c);
          break;
        }
      }
    }
  }
  freelocale(loc);
  return r;
}

// The year is padded to four digits, e.g. 5 March 2024, day first with "/", gives "05/03/2024".
std::string Regional::FormatDate(Date date) const {
  const DateParts p = SplitDate(date);
  char year[8];
  std::snprintf(year, sizeof year, "%04d", p.year);
  const std::string& s = dateSeparator;
  switch (dateOrder) {
    case DateOrder::MonthDayYear: return Pad2(p.month) + s + Pad2(p.day) + s + year;
    case DateOrder::YearMonthDay: return year + s + Pad2(p.month) + s + Pad2(p.day);
    default: return Pad2(p.day) + s + Pad2(p.month) + s + year;
  }
}

std::string Regional::FormatTime(Date date) const {
  const DateParts p = SplitDate(date);
  return Pad2(p.hour) + timeSeparator + Pad2(p.minute) + timeSeparator + Pad2(p.second);
}

std::string Regional::FormatNumber(double value) const {
  // Returns early, so negative zero also prints as "0".
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // Drop trailing zeros of the fraction that %G keeps in exponent form.
  const size_t e = s.find('E');
  // %.15G keeps 15 significant digits, e.g. 1e-5 prints "1E-05" and becomes "1E-5"; 1234.5 with a
  // "," decimal separator becomes "1234,5". No thousands grouping is added.
  std::string mantissa = s.substr(0, e), exponent = e == std::string::npos ? "" : s.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  if (!exponent.empty()) {
    // "E+020" style padding is not used: E+20, E-05 becomes E-5 only in
    // digits kept as printed.
    const char sign = exponent[1];
    std::string digits = exponent.substr(2);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    exponent = std::string("E") + sign + digits;
  }
  const size_t dot = mantissa.find('.');
  if (dot != std::string::npos) mantissa.replace(dot, 1, decimalSeparator);
  return mantissa + exponent;
}

bool Regional::ParseNumber(const std::string& text, double& out) const {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  // Spaces and tabs around the text are trimmed; blank text is rejected.
  std::string s = text.substr(b, e - b + 1);
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str() + 2, &end, base);
    // One trailing '&' is allowed, e.g. "&HFF&"; any other leftover character rejects the text.
    if (*end != '\0' && !(*end == '&' && end[1] == '\0')) return false;
    // Hex literals of up to four digits are 16-bit, up to eight 32-bit.
    const size_t digits = static_cast<size_t>(end - (s.c_str() + 2));
    // The digit count picks the width, so "&HFFFF" and "&HFFFFFFFF" both give -1, while "&H10000"
    // gives 65536.
    if (digits <= 4) out = static_cast<int16_t>(v);
    else if (digits <= 8) out = static_cast<int32_t>(static_cast<uint32_t>(v));
    else return false;
    return true;
  }
  std::string c;
  c.reserve(s.size());
  bool sawDigit = false, sawDecimal = false, sawExp = false;
  // Rebuilds the text in C form for strtod. The decimal separator is taken once and never in the
  // exponent. A thousands separator is dropped wherever it follows a digit before the decimal
  // part, e.g. "1.234,5" with "." and "," becomes "1234.5".
  for (size_t i = 0; i < s.size();) {
    if (!decimalSeparator.empty() && s.compare(i, decimalSeparator.size(), decimalSeparator) == 0 &&
        !sawDecimal && !sawExp) {
      c += '.';
      sawDecimal = true;
      i += decimalSeparator.size();
      continue;
    }
    if (!thousandsSeparator.empty() && !sawDecimal && !sawExp && sawDigit &&
        s.compare(i, thousandsSeparator.size(), thousandsSeparator) == 0) {
      i += thousandsSeparator.size();
      continue;
    }
    const char ch = s[i];
    if (ch >= '0' && ch <= '9') {
      sawDigit = true;
      c += ch;
    } else if ((ch == '+' || ch == '-') && (c.empty() || c.back() == 'E')) {
      c += ch;
    } else if ((ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') && sawDigit && !sawExp) {
      c += 'E';
      sawExp = true;
    } else {
      return false;
    }
    ++i;
  }
  if (!sawDigit) return false;
  char* end = nullptr;
  const double v = std::strtod(c.c_str(), &end);
  // Rejects a dangling exponent such as "1E" (strtod stops at the 'E') and values that overflow to
  // infinity.
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool Regional::ParseTime(const std::string& text, Date& out) const {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const std::string s = text.substr(b, text.find_last_not_of(' ') - b + 1);
  size_t pos = 0;
  int hh = 0, mm = 0, ss = 0;
  if (!ReadInt(s, pos, hh, 2) || pos >= s.size() || s[pos++] != ':' || !ReadInt(s, pos, mm, 2))
    return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadInt(s, pos, ss, 2)) return false;
  }
  if (pos != s.size() || hh > 23 || mm > 59 || ss > 59) return false;
  // The result carries only the time of day, on the date 1899-12-30; hours and minutes take one or
  // two digits, seconds are optional.
  out = MakeDate(1899, 12, 30, hh, mm, ss);
  return true;
}

bool Regional::ParseDate(const std::string& text, Date& out) const {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  const std::string s = text.substr(b, text.find_last_not_of(' ') - b + 1);
  size_t pos = 0;
  int a = 0, bb = 0, c = 0;
  auto sep = [&](size_t& p) {
    if (p < s.size() && (s[p] == '-' || s[p] == '/' || s[p] == '.')) {
      ++p;
      return true;
    }
    return false;
  };
  if (!ReadInt(s, pos, a, 4)) return false;
  const size_t firstLen = pos;
  if (!sep(pos) || !ReadInt(s, pos, bb, 2) || !sep(pos)) return false;
  const size_t thirdStart = pos;
  if (!ReadInt(s, pos, c, 4)) return false;
  const size_t thirdLen = pos - thirdStart;
  int y, m, d;
  // A four-digit first field means year first whatever the order, e.g. "2024-03-05".
  if (firstLen == 4) {
    y = a; m = bb; d = c;
  } else {
    switch (dateOrder) {
      case DateOrder::MonthDayYear: m = a; d = bb; y = c; break;
      case DateOrder::YearMonthDay: y = a; m = bb; d = c; break;
      default: d = a; m = bb; y = c; break;
    }
    // Only a year written with two digits or fewer is taken in a century.
    const size_t yearLen = dateOrder == DateOrder::YearMonthDay ? firstLen : thirdLen;
    // E.g. "5/3/24" gives 2024 and "5/3/95" gives 1995, while "5/3/0024" keeps 24 and fails the
    // range check below.
    if (yearLen <= 2) y += y < 30 ? 2000 : 1900;
  }
  int hh = 0, mm = 0, ss = 0;
  if (pos < s.size()) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
    if (!ReadInt(s, pos, hh, 2) || pos >= s.size() || s[pos++] != ':' || !ReadInt(s, pos, mm, 2))
      return false;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!ReadInt(s, pos, ss, 2)) return false;
    }
    if (pos != s.size()) return false;
  }
  // The day is checked against its month, so "31/02/2024" is rejected.
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || hh > 23 ||
      mm > 59 || ss > 59)
    return false;
  out = MakeDate(y, m, d, hh, mm, ss);
  return true;
}

}  // namespace tarvonel
