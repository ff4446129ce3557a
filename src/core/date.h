// Dates as the classic automation date: days since 30 December 1899, the
// fraction being the time of day.
#pragma once

#include <compare>

namespace tarvonel {

struct Date {
  double serial = 0;
  auto operator<=>(const Date&) const = default;
};

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};

// The supported calendar: 1 January 100 to 31 December 9999.
inline constexpr double kFirstDateSerial = -657434;
inline constexpr double kLastDateSerial = 2958465;

// Raises error 5 for a date outside years 100 to 9999 or an invalid day.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Whether the serial is a finite number whose day lies in the supported
// calendar (any time of that day).
bool IsDateInRange(double serial);
// Raises error 6 for a date outside the supported calendar.
DateParts SplitDate(Date date);
bool IsLeapYear(int year);
// Raises error 5 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

}  // namespace tarvonel
