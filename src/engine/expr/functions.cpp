// The functions of the expression language, and the names of its totals.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/expr/expression_tree.h"
#include "engine/layout/layout.h"
#include "core/decimal_number.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace expression_impl {

// Converts an argument to text as a field would print it, using the scope's regional formats.
std::string Text(const Args& a, size_t i, const ExpressionScope& s) { return AsText(a[i], s.Formats()); }

// Raises a type mismatch, naming what was expected, for any argument that is not a number.
double Number(const Args& a, size_t i, const char* what) {
  if (!IsNumber(a[i])) Fail(::tarvonel::err::kTypeMismatch, std::string("esperado um número (") + what + "), encontrado " + TypeName(a[i]));
  return Num(a[i]);
}

// A whole, non-negative count.
size_t Count(const Args& a, size_t i, const char* what) {
  const double d = Number(a, i, what);
  // Rejects negative, fractional and huge counts, so 2.5 or -1 raises an invalid-call error and
  // the size_t cast below never sees them.
  if (d < 0 || d != std::floor(d) || d > 1e9)
    Fail(::tarvonel::err::kInvalidCall, std::string("esperado um número inteiro não negativo (") + what + "), encontrado " +
                                FormatValue(a[i], -1, Regional::Portuguese()));
  return static_cast<size_t>(d);
}

Date DateArg(const Args& a, size_t i, const ExpressionScope& s) {
  // Text is accepted when the scope's regional formats can parse it as a date; anything else
  // raises a type mismatch.
  if (a[i].Type() == VarType::Date) return a[i].AsDate();
  if (a[i].IsString()) {
    Date d;
    if (s.Formats().ParseDate(a[i].AsString(), d)) return d;
  }
  Fail(::tarvonel::err::kTypeMismatch, "esperado uma data, encontrado " + TypeName(a[i]) +
                               (a[i].IsString() ? " \"" + a[i].AsString() + "\"" : ""));
}

int Decimals(const Args& a, size_t i) {
  // A missing optional argument returns -1, which callers pass on to FormatValue to mean no fixed
  // number of decimals.
  if (a.size() <= i) return -1;
  const double d = Number(a, i, "casas decimais");
  // The negated range test also rejects NaN, which fails every comparison.
  if (!(d >= 0 && d <= 15) || d != std::floor(d))
    Fail(::tarvonel::err::kInvalidCall, "esperado entre 0 e 15 casas decimais, encontrado " +
                                            FormatValue(a[i], -1, Regional::Portuguese()));
  return static_cast<int>(d);
}

std::string Pad(int v, int width) {
  char buf[16];
  // Zero-pads to the given width: Pad(7, 2) gives "07", and Pad(7, 1) gives "7".
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

// A date by a pattern: yyyy yy mm m dd d hh h nn n ss s; other characters as written.
std::string DatePattern(Date date, const std::string& pattern) {
  const DateParts p = SplitDate(date);
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    // Letters are matched without regard to case, and a whole run of the same letter is read at
    // once. For example, "dd/mm/yyyy" gives the day and the month as two digits each, copies the
    // slashes, and gives a four-digit year.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
    size_t n = 1;
    while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
    switch (c) {
      // A run of four or more y letters gives the full year; a shorter run gives the last two
      // digits, so "yyy" also prints two digits.
      case 'y': out += n >= 4 ? Pad(p.year, 4) : Pad(p.year % 100, 2); break;
      case 'm': out += Pad(p.month, n >= 2 ? 2 : 1); break;
      case 'd': out += Pad(p.day, n >= 2 ? 2 : 1); break;
      case 'h': out += Pad(p.hour, n >= 2 ? 2 : 1); break;
      case 'n': out += Pad(p.minute, n >= 2 ? 2 : 1); break;
      case 's': out += Pad(p.second, n >= 2 ? 2 : 1); break;
      // Characters that are not pattern letters are copied in their original case, including
      // repeats.
      default: out.append(pattern, i, n);
    }
    i += n;
  }
  return out;
}

// Every entry with nullGivesNull set is never called with a Null argument, because Eval returns
// Null first. Only IsNull and IfNull see Null.
const FunctionDef kFunctions[] = {
    {"Upper", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::UCase(Text(a, 0, s)); }},
    {"Lower", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::LCase(Text(a, 0, s)); }},
    {"Trim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::Trim(Text(a, 0, s)); }},
    {"LTrim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::LTrim(Text(a, 0, s)); }},
    {"RTrim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::RTrim(Text(a, 0, s)); }},
    {"Left", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return text::Left(Text(a, 0, s), Count(a, 1, "número de caracteres")); }},
    {"Right", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return text::Right(Text(a, 0, s), Count(a, 1, "número de caracteres")); }},
    {"Mid", 2, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       // Positions count from 1, so the start is checked for 0 after Count has already ruled out
       // negatives and fractions.
       const size_t start = Count(a, 1, "posição inicial");
       if (start == 0) Fail(::tarvonel::err::kInvalidCall, "esperado uma posição inicial a partir de 1, encontrado 0");
       // Without a length, npos is passed to take the rest of the text.
       return text::Mid(Text(a, 0, s), start, a.size() > 2 ? Count(a, 2, "número de caracteres") : std::string::npos);
     }},
    {"Length", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return static_cast<int32_t>(text::Len(Text(a, 0, s))); }},
    {"Replace", 3, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       const std::string find = Text(a, 1, s);
       // An empty search text returns the input unchanged rather than being passed to
       // text::Replace.
       if (find.empty()) return Text(a, 0, s);
       return text::Replace(Text(a, 0, s), find, Text(a, 2, s));
     }},
    {"InStr", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       // The search starts at position 1.
       return static_cast<int32_t>(text::InStr(1, Text(a, 0, s), Text(a, 1, s)));
     }},
    {"Text", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return FormatValue(a[0], Decimals(a, 1), s.Formats()); }},
    {"FormatNumber", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       Number(a, 0, "o valor a formatar");
       // The value must be a number. When no decimals are given, it is formatted with 2 decimal
       // places, while Text formats with no fixed count.
       return FormatValue(a[0], a.size() > 1 ? Decimals(a, 1) : 2, s.Formats());
     }},
    {"FormatDate", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       const Date d = DateArg(a, 0, s);
       return a.size() > 1 ? DatePattern(d, Text(a, 1, s)) : s.Formats().FormatDate(d);
     }},
    {"FormatTime", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return s.Formats().FormatTime(DateArg(a, 0, s)); }},
    {"ToNumber", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       // Numbers pass through unchanged; text is parsed with the scope's regional number format
       // and returned as a double.
       if (IsNumber(a[0])) return a[0];
       double d = 0;
       if (a[0].IsString() && s.Formats().ParseNumber(a[0].AsString(), d)) return FromDouble(d);
       Fail(::tarvonel::err::kTypeMismatch, "esperado um número, encontrado " + TypeName(a[0]) +
                                    (a[0].IsString() ? " \"" + a[0].AsString() + "\"" : ""));
     }},
    {"Round", 1, 2, true,
     [](const Args& a, const ExpressionScope&) -> Variant {
       const double x = Number(a, 0, "o valor a arredondar");
       // Decimals are validated even when the value is integral, which is then returned unchanged.
       const int d = a.size() > 1 ? Decimals(a, 1) : 0;
       if (IsIntegral(a[0])) return a[0];
       return FromDouble(decimal::Round(x, d));
     }},
    {"Abs", 1, 1, true,
     [](const Args& a, const ExpressionScope&) -> Variant {
       Number(a, 0, "o valor");
       // Integral values go through llabs on 64-bit integers and come back through FromInt64;
       // doubles use fabs.
       return IsIntegral(a[0]) ? FromInt64(std::llabs(Int(a[0]))) : Variant(std::fabs(a[0].AsDouble()));
     }},
    {"Year", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).year; }},
    {"Month", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).month; }},
    {"Day", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).day; }},
    {"Date", 1, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       if (a.size() == 1) {
         Date d;
         // Flooring the serial drops the time of day, so a date with a time becomes midnight of
         // that date.
         if (a[0].Type() == VarType::Date) return Date{std::floor(a[0].AsDate().serial)};
         if (a[0].IsString() && s.Formats().ParseDate(a[0].AsString(), d)) return Date{std::floor(d.serial)};
         Fail(::tarvonel::err::kTypeMismatch, "esperado uma data (\"aaaa-mm-dd\"), encontrado " + TypeName(a[0]) +
                                      (a[0].IsString() ? " \"" + a[0].AsString() + "\"" : ""));
       }
       // Exactly one or three arguments are accepted; two raise an invalid-call error.
       if (a.size() != 3) Fail(::tarvonel::err::kInvalidCall, "esperado Date(ano, mês, dia) ou Date(\"aaaa-mm-dd\")");
       const double y = Number(a, 0, "o ano"), m = Number(a, 1, "o mês"), d = Number(a, 2, "o dia");
       // Years must be 100 to 9999, and every part must be whole. The day is checked against
       // DaysInMonth, so 31 for a 30-day month fails instead of rolling over.
       if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || y != std::floor(y) || m != std::floor(m) ||
           d != std::floor(d) || d > DaysInMonth(static_cast<int>(y), static_cast<int>(m)))
         Fail(::tarvonel::err::kInvalidCall, "não existe a data " + FormatValue(a[0], -1, s.Formats()) + "-" +
                                     FormatValue(a[1], -1, s.Formats()) + "-" + FormatValue(a[2], -1, s.Formats()));
       return MakeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
     }},
    {"IsNull", 1, 1, false, [](const Args& a, const ExpressionScope&) -> Variant { return IsNullish(a[0]); }},
    {"IfNull", 2, 2, false,
     [](const Args& a, const ExpressionScope&) -> Variant { return IsNullish(a[0]) ? a[1] : a[0]; }},
};

struct Alias {
  const char* alias;
  const char* name;
};
const Alias kAliases[] = {{"UCase", "Upper"}, {"LCase", "Lower"}, {"Len", "Length"}, {"ToText", "Text"}};

// Looks up names without regard to case. An alias such as "Len" is mapped to its function's name
// first, and an unknown name returns nullptr.
const FunctionDef* FindFunction(const std::string& name) {
  std::string wanted = name;
  for (const Alias& a : kAliases)
    if (text::EqualsIgnoreCase(a.alias, name)) wanted = a.name;
  for (const FunctionDef& f : kFunctions)
    if (text::EqualsIgnoreCase(f.name, wanted)) return &f;
  return nullptr;
}

// Lists the names of the totals next to their kinds, in the same order as AggregateKind.
const AggregateName kAggregates[] = {{"Sum", AggregateKind::Sum},         {"Count", AggregateKind::Count},
                                     {"Average", AggregateKind::Average}, {"Minimum", AggregateKind::Minimum},
                                     {"Maximum", AggregateKind::Maximum}};

}  // namespace expression_impl
}  // namespace tarvonel::engine
