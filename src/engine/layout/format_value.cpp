// The text a value prints as, and the data set's and parameters' lookups.
#include <algorithm>
#include <cmath>

#include "engine/layout/layout.h"
#include "core/convert.h"
#include "core/decimal_number.h"
#include "core/text.h"

namespace tarvonel::engine {

// Both table and column match case-insensitively and the first match wins; -1 means no such
// column, and callers test for a negative index.
int DataSet::Index(const ColumnRef& c) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (text::EqualsIgnoreCase(columns[i].table, c.table) &&
        text::EqualsIgnoreCase(columns[i].column, c.column))
      return static_cast<int>(i);
  return -1;
}

// Upper-casing makes parameter lookups ignore case.
std::string ParameterKey(const std::string& name) { return text::UCase(name); }

namespace {

// Inserts the separator every three digits from the right, for example "1234567" with "." becomes
// "1234.567" and then "1.234.567"; the loop stops at i > 0, so no separator is put in front.
std::string Grouped(std::string digits, const std::string& sep) {
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, sep);
  return digits;
}

}  // namespace

std::string FormatValue(const Variant& v, int decimals, const Regional& regional) {
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null:
      return {};
    case VarType::Boolean:
      return v.AsBool() ? "Verdadeiro" : "Falso";
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double: {
      const double d = v.Type() == VarType::Double ? v.AsDouble() : static_cast<double>(v.Type() == VarType::Long ? v.AsLong() : v.AsInteger());
      // A negative decimals value, infinity or NaN falls back to the regional default format.
      if (decimals < 0 || !std::isfinite(d)) return regional.FormatNumber(d);
      const decimal::Fixed f = decimal::ToFixed(d, decimals);
      std::string out = Grouped(f.whole, regional.thousandsSeparator);
      if (!f.fraction.empty()) out += regional.decimalSeparator + f.fraction;
      // The sign goes on after grouping, so a separator never follows the "-".
      return (f.negative ? "-" : "") + out;
    }
    case VarType::Date: {
      const Date d = v.AsDate();
      // A fractional serial carries a time of day, and only then is the time printed.
      const bool hasTime = d.serial != std::floor(d.serial);
      return hasTime ? regional.FormatDate(d) + " " + regional.FormatTime(d) : regional.FormatDate(d);
    }
    case VarType::String:
      return v.AsString();
    default:
      return CStr(v, regional);
  }
}


}  // namespace tarvonel::engine
