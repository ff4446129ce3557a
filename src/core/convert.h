// Conversions with the classic rules: banker's rounding to integers, error 6
// for overflow, 13 for a type mismatch, 94 for Null, and number and date text
// in the regional formats.
#pragma once

#include <cstdint>
#include <string>

#include "core/regional.h"
#include "core/variant.h"

namespace tarvonel {

int16_t CInt(const Variant& v, const Regional& r);
int32_t CLng(const Variant& v, const Regional& r);
double CDbl(const Variant& v, const Regional& r);
bool CBool(const Variant& v, const Regional& r);
// A text must be a date (with an optional time) in the regional order or ISO
// yyyy-mm-dd, or a time alone; anything else, a bare number among them, is
// error 13. A number is a day count: outside the years 100 to 9999 it is
// error 6.
Date CDate(const Variant& v, const Regional& r);
// Text of a value: Boolean as "True"/"False", numbers with the regional
// decimal separator, dates in the short date format (with the time when it
// has one). Empty gives "".
std::string CStr(const Variant& v, const Regional& r);

// Banker's rounding of a double to the nearest integer, ties to even.
double RoundHalfEven(double value);

}  // namespace tarvonel
