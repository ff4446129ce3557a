/*
 * Checks the functions that turn a Variant into a whole number, double, text or date under a
 * Regional setting, and the date serial arithmetic beneath them. Each test converts Variants with
 * kPt or with a copy of it changed to month-day-year order, then compares either the result or the
 * error number. ErrorOf turns a thrown Error into its number, so error cases sit in the same
 * tables as ordinary results.
 */
#include "core/convert.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/error.h"

namespace tarvonel {
namespace {

// Built once and shared by every test; a test that needs another order or other separators copies
// it and changes the copy.
const Regional kPt = Regional::Portuguese();

// Runs f and returns the number of the Error it throws, or 0 when f returns normally; an exception
// of any other type escapes and fails the test.
int ErrorOf(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(ConvertTest, IntegersRoundHalfToEvenAndOverflow) {
  // Each row gives the CLng result and only whether CInt throws; CInt's value itself is not
  // checked.
  struct Case {
    Variant in;
    int32_t lng;
    int err16;  // error from CInt, 0 when it converts
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. 32767.5 rounds to
  // 32768, which CLng holds but CInt's range of -32768 to 32767 does not, so CInt overflows. "2,5"
  // reads as 2.5 with the comma separator, true is -1 and Empty is 0.
  const Case cases[] = {
      {Variant(2.5), 2, 0},          {Variant(3.5), 4, 0},
      {Variant(-2.5), -2, 0},        {Variant(0.5), 0, 0},
      {Variant(1.5), 2, 0},          {Variant("42"), 42, 0},
      {Variant(" 7 "), 7, 0},        {Variant("2,5"), 2, 0},
      {Variant(true), -1, 0},        {Variant(), 0, 0},
      {Variant(32767.0), 32767, 0},  {Variant(32767.5), 32768, err::kOverflow},
      {Variant(int32_t{40000}), 40000, err::kOverflow},
      {Variant(-32768.0), -32768, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLng(c.in, kPt), c.lng) << CStr(c.in, kPt);
    EXPECT_EQ(ErrorOf([&] { CInt(c.in, kPt); }), c.err16) << CStr(c.in, kPt);
  }
  // 3e9 is above the 32-bit limit, so CLng overflows; text that is not wholly a number, the empty
  // string included, is a type mismatch, and Null has its own error.
  EXPECT_EQ(ErrorOf([] { CLng(Variant(3e9), kPt); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { CLng(Variant("2x"), kPt); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLng(Variant(""), kPt); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLng(Variant(Null{}), kPt); }), err::kInvalidUseOfNull);
}

TEST(ConvertTest, NumbersAndDatesAsRegionalText) {
  // Output uses the regional decimal separator but no thousands separator, and 0.1 + 0.2 prints as
  // 0,3 rather than its full binary value; a date without a time of day prints no time part.
  EXPECT_EQ(CStr(Variant(2.5), kPt), "2,5");
  EXPECT_EQ(CStr(Variant(1234567.25), kPt), "1234567,25");
  EXPECT_EQ(CStr(Variant(0.1 + 0.2), kPt), "0,3");
  EXPECT_EQ(CStr(Variant(int16_t{-3}), kPt), "-3");
  EXPECT_EQ(CStr(Variant(false), kPt), "False");
  EXPECT_EQ(CStr(Variant(MakeDate(2024, 5, 1)), kPt), "01-05-2024");
  EXPECT_EQ(CStr(Variant(MakeDate(2024, 2, 29, 13, 5, 9)), kPt), "29-02-2024 13:05:09");
  // On input the thousands separator is accepted, and year-month-day text is read whatever the
  // regional order.
  EXPECT_DOUBLE_EQ(CDbl(Variant("1.234,5"), kPt), 1234.5);
  EXPECT_EQ(CDate(Variant("31-12-2023"), kPt), MakeDate(2023, 12, 31));
  EXPECT_EQ(CDate(Variant("2023-12-31"), kPt), MakeDate(2023, 12, 31));
  // 31 February does not exist, so the text is rejected rather than rolled into March.
  EXPECT_EQ(ErrorOf([] { CDate(Variant("31-02-2023"), kPt); }), err::kTypeMismatch);

  // The copy swaps the separators and the order, so the same values print and parse the other way.
  Regional us = kPt;
  us.decimalSeparator = ".";
  us.thousandsSeparator = ",";
  us.dateOrder = DateOrder::MonthDayYear;
  us.dateSeparator = "/";
  EXPECT_EQ(CStr(Variant(2.5), us), "2.5");
  EXPECT_EQ(CDate(Variant("12/31/2023"), us), MakeDate(2023, 12, 31));
}

TEST(ConvertTest, TextBecomesADateOnlyWhenItIsOne) {
  Regional us = kPt;
  us.dateOrder = DateOrder::MonthDayYear;
  us.dateSeparator = "/";
  struct Case {
    const char* text;
    const Regional& regional;
    Date date;  // when err is 0
    // Rows with err 0 expect the date; other rows check only the error. A time alone lands on
    // serial 0, 30 December 1899, and the two-digit year 24 reads as 2024.
    int err;
  } cases[] = {
      {"31-03-2024", kPt, MakeDate(2024, 3, 31), 0},
      {"31/3/24", kPt, MakeDate(2024, 3, 31), 0},
      {"2024-03-31", kPt, MakeDate(2024, 3, 31), 0},
      {"2024-03-31", us, MakeDate(2024, 3, 31), 0},
      {"03/31/2024", us, MakeDate(2024, 3, 31), 0},
      {" 31-03-2024 10:30 ", kPt, MakeDate(2024, 3, 31, 10, 30, 0), 0},
      {"10:30", kPt, MakeDate(1899, 12, 30, 10, 30, 0), 0},
      {"23:59:59", us, MakeDate(1899, 12, 30, 23, 59, 59), 0},
      // bare numbers are not day counts
      {"2024", kPt, {}, err::kTypeMismatch},
      {"310324", kPt, {}, err::kTypeMismatch},
      {"45413", kPt, {}, err::kTypeMismatch},
      {"1,5", kPt, {}, err::kTypeMismatch},
      {"-1", kPt, {}, err::kTypeMismatch},
      {"1e300", kPt, {}, err::kTypeMismatch},
      // not dates or times
      {"", kPt, {}, err::kTypeMismatch},
      {"31-03-20245", kPt, {}, err::kTypeMismatch},
      {"31-03-0099", kPt, {}, err::kTypeMismatch},
      {"31-04-2024", kPt, {}, err::kTypeMismatch},
      {"24:00", kPt, {}, err::kTypeMismatch},
      {"10:60", kPt, {}, err::kTypeMismatch},
      {"10:30 x", kPt, {}, err::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.err != 0) {
      EXPECT_EQ(ErrorOf([&] { CDate(Variant(c.text), c.regional); }), c.err);
    } else {
      EXPECT_EQ(CDate(Variant(c.text), c.regional), c.date);
    }
  }
}

TEST(ConvertTest, DatesOutsideTheCalendarOverflow) {
  // A number is a day count, within 1 January 100 and 31 December 9999.
  EXPECT_EQ(CDate(Variant(45413.0), kPt), MakeDate(2024, 5, 1));
  // A fraction past kLastDateSerial is still within the last day; one whole day past it overflows.
  EXPECT_EQ(CDate(Variant(kFirstDateSerial), kPt), MakeDate(100, 1, 1));
  EXPECT_EQ(CDate(Variant(kLastDateSerial + 0.5), kPt), MakeDate(9999, 12, 31, 12, 0, 0));
  // Every value outside the range, whether huge, infinite or NaN, must overflow in CDate, and a
  // Date built straight from it must also overflow in SplitDate and CStr.
  for (double serial : {kFirstDateSerial - 1, kLastDateSerial + 1, 1e300, -1e300,
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(ErrorOf([&] { CDate(Variant(serial), kPt); }), err::kOverflow);
    // A date that came from elsewhere is not split into parts, nor printed.
    EXPECT_EQ(ErrorOf([&] { SplitDate(Date{serial}); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([&] { CStr(Variant(Date{serial}), kPt); }), err::kOverflow);
  }
  // NaN has no whole value, so CInt reports an overflow, not a type mismatch.
  EXPECT_EQ(ErrorOf([] { CInt(Variant(std::numeric_limits<double>::quiet_NaN()), kPt); }),
            err::kOverflow);
  // Month 13 is a bad argument, not an overflow.
  EXPECT_EQ(ErrorOf([] { DaysInMonth(2024, 13); }), err::kInvalidCall);
}

TEST(ConvertTest, DateSerialsMatchTheClassicEpoch) {
  // Serial 0 is 30 December 1899, so 1 January 1900 is 2 and 1 May 2024 is 45413, the same count
  // that the day-count test above converts back.
  EXPECT_EQ(MakeDate(1899, 12, 30).serial, 0);
  EXPECT_EQ(MakeDate(1900, 1, 1).serial, 2);
  EXPECT_EQ(MakeDate(2024, 5, 1).serial, 45413);
  const DateParts p = SplitDate(MakeDate(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.second, 59);
  // MakeDate rejects 29 February of a non-leap year instead of moving to 1 March.
  EXPECT_EQ(ErrorOf([] { MakeDate(2023, 2, 29); }), err::kInvalidCall);
}

}  // namespace
}  // namespace tarvonel
