/*
 * Converts Variant values between types under the classic rules, reading and writing number and
 * date text through the Regional settings. CDbl is the hub: CInt and CLng round its result half to
 * even and then check the target range, CBool tests it against zero, and CDate takes it as a day
 * count for every scalar that is not text. Failures leave through Raise, which never returns, so
 * no branch after a Raise needs a value.
 */
#include "core/convert.h"

#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {
namespace {

// Regional number syntax is tried first. Only then are the Boolean words tried, in English or
// Portuguese, after trimming and upper-casing, so " true " gives -1, as a Boolean True does.
double StringToNumber(const std::string& s, const Regional& r) {
  double d;
  if (r.ParseNumber(s, d)) return d;
  const std::string u = text::UCase(text::Trim(s));
  if (u == "TRUE" || u == "VERDADEIRO") return -1;
  if (u == "FALSE" || u == "FALSO") return 0;
  Raise(err::kTypeMismatch);
}

template <class T>
T ToIntegral(const Variant& v, const Regional& r) {
  // Rounding comes before the range test. So CInt of 32767.4 gives 32767, but 32767.5 rounds to
  // 32768 and overflows; 2.5 gives 2 and 3.5 gives 4. NaN fails every comparison, which is why it
  // has a test of its own.
  const double d = RoundHalfEven(CDbl(v, r));
  if (std::isnan(d) || d < std::numeric_limits<T>::min() || d > std::numeric_limits<T>::max())
    Raise(err::kOverflow);
  return static_cast<T>(d);
}

}  // namespace

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  // A tie goes to the even neighbour. For 2.5 the floor is 2, which is kept. For -2.5 the floor is
  // -3, whose fmod is -1, so the result is -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

double CDbl(const Variant& v, const Regional& r) {
  switch (v.Type()) {
    case VarType::Empty: return 0;
    case VarType::Null: Raise(err::kInvalidUseOfNull);
    case VarType::Boolean: return v.AsBool() ? -1 : 0;
    case VarType::Integer: return v.AsInteger();
    case VarType::Long: return v.AsLong();
    case VarType::Double: return v.AsDouble();
    case VarType::Date: return v.AsDate().serial;
    case VarType::String: return StringToNumber(v.AsString(), r);
    default: Raise(err::kTypeMismatch);
  }
}

int16_t CInt(const Variant& v, const Regional& r) { return ToIntegral<int16_t>(v, r); }
int32_t CLng(const Variant& v, const Regional& r) { return ToIntegral<int32_t>(v, r); }

bool CBool(const Variant& v, const Regional& r) {
  if (v.Type() == VarType::Boolean) return v.AsBool();
  return CDbl(v, r) != 0;
}

Date CDate(const Variant& v, const Regional& r) {
  switch (v.Type()) {
    case VarType::Date: return v.AsDate();
    case VarType::String: {
      // Only a date or a time written out: a bare number such as "2024" is
      // not taken for a count of days.
      Date d;
      if (r.ParseDate(v.AsString(), d) || r.ParseTime(v.AsString(), d)) return d;
      Raise(err::kTypeMismatch);
    }
    case VarType::Null: Raise(err::kInvalidUseOfNull);
    case VarType::Object:
    case VarType::Array: Raise(err::kTypeMismatch);
    default: {
      const double serial = CDbl(v, r);
      if (!IsDateInRange(serial)) Raise(err::kOverflow);
      return Date{serial};
    }
  }
}

std::string CStr(const Variant& v, const Regional& r) {
  switch (v.Type()) {
    case VarType::Empty: return {};
    case VarType::Null: Raise(err::kInvalidUseOfNull);
    case VarType::Boolean: return v.AsBool() ? "True" : "False";
    case VarType::Integer: return std::to_string(v.AsInteger());
    case VarType::Long: return std::to_string(v.AsLong());
    case VarType::Double: return r.FormatNumber(v.AsDouble());
    case VarType::Date: {
      const Date d = v.AsDate();
      const double whole = std::trunc(d.serial);
      // A serial whose whole part is 0 is the epoch day, so only its time is shown; the epoch with
      // no time still shows its date.
      const bool hasTime = d.serial != whole;
      if (whole == 0 && hasTime) return r.FormatTime(d);
      return hasTime ? r.FormatDate(d) + " " + r.FormatTime(d) : r.FormatDate(d);
    }
    case VarType::String: return v.AsString();
    default: Raise(err::kTypeMismatch);
  }
}

}  // namespace tarvonel
