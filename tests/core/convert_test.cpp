#include "core/convert.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tarvonel {
namespace {

const Regional kPt = Regional::Portuguese();

int ErrorOf(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(ConvertTest, IntegersRoundHalfToEvenAndOverflow) {
  struct Case {
    Variant in;
    int32_t lng;
    int err16;  // error from CInt, 0 when it converts
  };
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
  EXPECT_EQ(ErrorOf([] { CLng(Variant(3e9), kPt); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { CLng(Variant("2x"), kPt); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLng(Variant(""), kPt); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { CLng(Variant(Null{}), kPt); }), err::kInvalidUseOfNull);
}

TEST(ConvertTest, NumbersAndDatesAsRegionalText) {
  EXPECT_EQ(CStr(Variant(2.5), kPt), "2,5");
  EXPECT_EQ(CStr(Variant(1234567.25), kPt), "1234567,25");
  EXPECT_EQ(CStr(Variant(0.1 + 0.2), kPt), "0,3");
  EXPECT_EQ(CStr(Variant(int16_t{-3}), kPt), "-3");
  EXPECT_EQ(CStr(Variant(false), kPt), "False");
  EXPECT_EQ(CStr(Variant(MakeDate(2024, 5, 1)), kPt), "01-05-2024");
  EXPECT_EQ(CStr(Variant(MakeDate(2024, 2, 29, 13, 5, 9)), kPt), "29-02-2024 13:05:09");
  EXPECT_DOUBLE_EQ(CDbl(Variant("1.234,5"), kPt), 1234.5);
  EXPECT_EQ(CDate(Variant("31-12-2023"), kPt), MakeDate(2023, 12, 31));
  EXPECT_EQ(CDate(Variant("2023-12-31"), kPt), MakeDate(2023, 12, 31));
  EXPECT_EQ(ErrorOf([] { CDate(Variant("31-02-2023"), kPt); }), err::kTypeMismatch);

  Regional us = kPt;
  us.decimalSeparator = ".";
  us.thousandsSeparator = ",";
  us.dateOrder = DateOrder::MonthDayYear;
  us.dateSeparator = "/";
  EXPECT_EQ(CStr(Variant(2.5), us), "2.5");
  EXPECT_EQ(CDate(Variant("12/31/2023"), us), MakeDate(2023, 12, 31));
}

TEST(ConvertTest, DateSerialsMatchTheClassicEpoch) {
  EXPECT_EQ(MakeDate(1899, 12, 30).serial, 0);
  EXPECT_EQ(MakeDate(1900, 1, 1).serial, 2);
  EXPECT_EQ(MakeDate(2024, 5, 1).serial, 45413);
  const DateParts p = SplitDate(MakeDate(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(ErrorOf([] { MakeDate(2023, 2, 29); }), err::kInvalidCall);
}

}  // namespace
}  // namespace tarvonel
