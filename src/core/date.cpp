/*
 * Converts between calendar dates and serial day numbers counted from 30 December 1899, through a
 * day count from 1970 that both directions share. kEpochOffset is that count for the epoch day:
 * MakeDate subtracts it and SplitDate adds it back. Serials outside the supported calendar are
 * refused before any conversion.
 */
#include "core/date.h"

#include <cmath>

#include "core/error.h"

namespace tarvonel {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are taken to begin in March, so January and February count with the year before and the
  // leap day falls last.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

const long kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) Raise(err::kInvalidCall);
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    Raise(err::kInvalidCall);
  }
  // Example: 29 December 1899 at 06:00 has days -1 and time 0.25, giving -1.25. SplitDate reads
  // the whole part as the day and the magnitude of the fraction as the time.
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the time part still counts forward from midnight.
  return Date{days >= 0 ? days + time : days - time};
}

bool IsDateInRange(double serial) {
  if (!std::isfinite(serial)) return false;
  const double whole = std::trunc(serial);
  // Only the whole part is checked, so any time on 31 December 9999 still passes.
  return whole >= kFirstDateSerial && whole <= kLastDateSerial;
}

DateParts SplitDate(Date date) {
  // Beyond the calendar the day count would not fit the conversions below.
  if (!IsDateInRange(date.serial)) Raise(err::kOverflow);
  const double whole = std::trunc(date.serial);
  double frac = std::fabs(date.serial - whole);
  // Rounding to whole seconds can reach 86400, for instance at 23:59:59.6. The next test carries
  // that into the adjacent day, in the direction of the serial's sign.
  long seconds = std::lround(frac * 86400.0);
  long days = static_cast<long>(whole);
  if (seconds >= 86400) {  // rounding up into the next day
    seconds -= 86400;
    days += date.serial >= 0 ? 1 : -1;
  }
  DateParts p;
  CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

}  // namespace tarvonel
