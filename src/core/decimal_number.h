// Numbers as the decimals they stand for, for printing and rounding money.
//
// A double holds 2.675 as 2.67499999999999982..., yet the user wrote, and
// means, 2.675: every number that becomes text, and Round, work on the
// decimal a double stands for, then round it half away from zero, as an
// accountant's calculator does.
#pragma once

#include <string>

namespace tarvonel::decimal {

// The decimal a double stands for: value = digits x 10^exponent.
//  - a whole number: all its digits, exactly;
//  - otherwise the shortest text that reads back as the double; below 10^15,
//    one of more than 15 significant digits lying within 4 units in the last
//    place of its 15-digit rounding is arithmetic's noise (1.1 * 3 is
//    3.3000000000000003), and that rounding is taken instead.
// Not for infinities or NaN.
struct Decimal {
  bool negative = false;
  std::string digits = "0";  // no leading zeros (just "0" for zero)
  int exponent = 0;
};
Decimal Of(double x);

// The value rounded half away from zero to `decimals` places (0 or more):
// the whole part's digits, the fraction's `decimals` digits, and whether it
// is below zero once rounded (-0.001 to 2 places is 0.00, not negative).
struct Fixed {
  bool negative = false;
  std::string whole, fraction;
};
Fixed ToFixed(double x, int decimals);

// ToFixed read back as a double; a whole number is itself.
double Round(double x, int decimals);

// A sum of doubles taken as their decimals, added exactly while they fit 38
// digits, so that many lines of 1.115 add up to what the lines show; beyond
// that (or with an infinity) a compensated sum of the doubles.
class Sum {
 public:
  void Add(double x);
  double Value() const;

 private:
  __int128 units_ = 0;  // the sum x 10^scale_
  int scale_ = 0;
  bool exact_ = true;
  double hi_ = 0, lo_ = 0;  // the compensated sum (Neumaier)
};

}  // namespace tarvonel::decimal
