#include "core/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvonel::decimal {
namespace {

std::string Text(double x, int decimals) {
  const Fixed f = ToFixed(x, decimals);
  return (f.negative ? "-" : "") + f.whole + (decimals > 0 ? "." + f.fraction : "");
}

double Added(double line, int times) {
  double s = 0;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

TEST(DecimalNumber, RoundsTheDecimalADoubleStandsForHalfAwayFromZero) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.675, 2, "2.68"},  // the double is 2.67499999...
      {1.005, 2, "1.01"},
      {0.285, 2, "0.29"},
      {1.115, 2, "1.12"},
      {-2.675, 2, "-2.68"},
      {3927.66 / 4, 2, "981.92"},
      {1e15 + 0.005, 2, "1000000000000000.00"},  // the half cent is below the double's step there
      {1e15 + 0.5, 2, "1000000000000000.50"},
      {123456789012345.67, 2, "123456789012345.67"},  // 17 digits, all of them meant
      {1.1 * 3, 2, "3.30"},                            // 3.3000000000000003: noise dropped
      {1.005 * 100, 0, "101"},                         // 100.49999999999999
      {Added(10.005, 100), 2, "1000.50"},  // 1000.4999999999997: noise of a sum, within 4 steps
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {1.45, 1, "1.5"},
      {0.045, 1, "0.0"},
      {999.995, 2, "1000.00"},  // the carry runs into the whole part
      {9.995, 2, "10.00"},
      {-0.004, 2, "0.00"},      // no minus sign on a zero
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {5e-324, 2, "0.00"},
      {0.1 + 0.2, 15, "0.300000000000000"},
      {std::ldexp(1.0, 60), 0, "1152921504606846976"},  // a whole number keeps every digit
      {1234.5, 0, "1235"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " to " + std::to_string(c.decimals));
    EXPECT_EQ(Text(c.x, c.decimals), c.text);
    // Round agrees with the text: rounding first prints the same.
    EXPECT_EQ(Text(Round(c.x, c.decimals), c.decimals), c.text);
    EXPECT_EQ(Round(c.x, c.decimals), std::strtod(c.text, nullptr));
  }
}

TEST(DecimalNumber, SumsAddTheLinesDecimals) {
  struct Case {
    std::vector<double> lines;
    int times;
    double sum;
  };
  const Case cases[] = {
      {{1.005}, 1000, 1005.0},    // added as doubles: 1004.9999999999958
      {{10.005}, 100, 1000.5},    // 1000.4999999999997
      {{1.115}, 3, 3.345},        // 3.3449999999999998
      {{0.015}, 1000, 15.0},      // 15.00000000000019
      {{0.1, -0.1}, 5000, 0.0},   // cancelling lines leave nothing behind
      {{7435.375, -7435.37}, 1, 0.005},
      {{1e300, 1.5}, 1, 1e300},   // beyond the exact range, the compensated sum
  };
  for (const Case& c : cases) {
    Sum s;
    for (int i = 0; i < c.times; ++i)
      for (double x : c.lines) s.Add(x);
    EXPECT_EQ(s.Value(), c.sum) << c.lines.front() << " x " << c.times;
  }
  Sum thousand;
  for (int i = 0; i < 1000; ++i) thousand.Add(1.005);
  EXPECT_EQ(Text(thousand.Value() / 1000, 2), "1.01");  // the average of those lines
}

}  // namespace
}  // namespace tarvonel::decimal
