// Regional conversions of text to dates and numbers, under a Portuguese, a
// month-first and a year-first format: any text converts or raises the
// system's own error (nothing else escapes), and a date or number that was
// read writes back as text that reads back as itself.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::fuzz;

namespace {

Regional Format(uint8_t choice) {
  Regional r = Regional::Portuguese();
  switch (choice % 3) {
    case 1:
      r.dateOrder = DateOrder::MonthDayYear;
      r.dateSeparator = "/";
      r.decimalSeparator = ".";
      r.thousandsSeparator = ",";
      break;
    case 2:
      r.dateOrder = DateOrder::YearMonthDay;
      r.dateSeparator = ".";
      r.thousandsSeparator = " ";
      break;
    default:
      break;
  }
  return r;
}

template <class F>
void Trapped(F&& f) {
  try {
    f();
  } catch (const Error&) {
    // the system's own error for bad text is the expected answer
  }
}

void DateRoundTrip(const Regional& r, const std::string& text) {
  Date d;
  if (!r.ParseDate(text, d)) return;
  if (Skipped("dates") && std::fabs(d.serial) > 2958465) return;  // beyond 31-12-9999
  Check(std::isfinite(d.serial), "a read date is finite", Shown(text));
  const DateParts parts = SplitDate(d);
  if (Skipped("dates") && (parts.year < 100 || parts.year > 9999)) return;
  Check(parts.year >= 100 && parts.year <= 9999, "a read date lies in years 100 to 9999",
        Shown(text) + " -> " + std::to_string(parts.year));
  const std::string written = r.FormatDate(d);
  Date again;
  Check(r.ParseDate(written, again), "a written date reads back", Shown(text) + " -> " + Shown(written));
  Check(std::trunc(again.serial) == std::trunc(d.serial), "a written date reads back as itself",
        Shown(text) + " -> " + Shown(written));
  const std::string shown = CStr(Variant(d), r);
  const Date back = CDate(Variant(shown), r);
  Check(std::fabs(back.serial - d.serial) < 1.0 / 86400, "a date's text converts back",
        Shown(text) + " -> " + Shown(shown));
}

void NumberRoundTrip(const Regional& r, const std::string& text) {
  double x;
  if (!r.ParseNumber(text, x) || !std::isfinite(x)) return;
  const std::string written = r.FormatNumber(x);
  double again;
  Check(r.ParseNumber(written, again), "a written number reads back", Shown(text) + " -> " + Shown(written));
  Check(std::fabs(again - x) <= 1e-14 * std::fabs(x) || std::fabs(again - x) < 1e-300,
        "a written number keeps its 15 digits", Shown(text) + " -> " + Shown(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Regional r = Format(in.Byte());
  const std::string text = in.Rest();
  const Variant v(text);
  Trapped([&] { CDate(v, r); });
  Trapped([&] { CDbl(v, r); });
  Trapped([&] { CInt(v, r); });
  Trapped([&] { CLng(v, r); });
  Trapped([&] { CBool(v, r); });
  Trapped([&] { DateRoundTrip(r, text); });
  Trapped([&] { NumberRoundTrip(r, text); });
  // The text as a number of days, as the date routines receive it.
  double x;
  if (r.ParseNumber(text, x) && !(Skipped("dates") && std::fabs(x) > 2958465)) Trapped([&] { CStr(Variant(Date{x}), r); });
  return 0;
}
