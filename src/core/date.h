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

// Raises error 5 for a date outside years 100 to 9999 or an invalid day.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
DateParts SplitDate(Date date);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

}  // namespace tarvonel
