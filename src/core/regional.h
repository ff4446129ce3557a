// Regional formats: how numbers and dates are written as text. Production
// takes them from the user's locale; tests use the fixed Portuguese ones.
#pragma once

#include <string>

#include "core/date.h"

namespace tarvonel {

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

class Regional {
 public:
  // Portuguese: decimal comma, "." for thousands, dd-mm-yyyy.
  static Regional Portuguese();
  // From the user's locale (LC_NUMERIC and LC_TIME of the environment); the
  // Portuguese formats where the locale says nothing usable (C, POSIX).
  static Regional FromUserLocale();

  std::string decimalSeparator = ",";
  std::string thousandsSeparator = ".";
  DateOrder dateOrder = DateOrder::DayMonthYear;
  std::string dateSeparator = "-";
  std::string timeSeparator = ":";

  // The short date: two-digit day and month, four-digit year.
  std::string FormatDate(Date date) const;
  // "hh:mm:ss".
  std::string FormatTime(Date date) const;
  // Number text with the decimal separator; up to 15 significant digits.
  std::string FormatNumber(double value) const;
  // Reads a date (with an optional time) in the regional order, accepting
  // "-", "/" and "." as separators, or an ISO yyyy-mm-dd text. False when the
  // text is not a date.
  bool ParseDate(const std::string& text, Date& out) const;
  // Reads a time of day alone, "hh:mm" or "hh:mm:ss", as the time on the
  // day of the epoch. False when the text is not one.
  bool ParseTime(const std::string& text, Date& out) const;
  // Reads a number: blanks around it, a sign, thousands separators, the
  // decimal separator, an exponent, and the "&H"/"&O" prefixes. False when
  // the text is not a number.
  bool ParseNumber(const std::string& text, double& out) const;
};

}  // namespace tarvonel
