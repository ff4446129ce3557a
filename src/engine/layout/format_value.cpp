// The text a value prints as, and the data set's and parameters' lookups.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/layout/layout.h"
#include "core/convert.h"
#include "core/text.h"

namespace tarvonel::engine {

int DataSet::Index(const ColumnRef& c) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (text::EqualsIgnoreCase(columns[i].table, c.table) &&
        text::EqualsIgnoreCase(columns[i].column, c.column))
      return static_cast<int>(i);
  return -1;
}

std::string ParameterKey(const std::string& name) { return text::UCase(name); }

namespace {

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
      if (decimals < 0 || !std::isfinite(d)) return regional.FormatNumber(d);
      // Every digit: a double's whole part alone may run to 309 of them.
      const int length = std::snprintf(nullptr, 0, "%.*f", decimals, std::fabs(d));
      std::string s(static_cast<size_t>(length), '\0');
      std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, std::fabs(d));
      const auto dot = s.find('.');
      std::string whole = s.substr(0, dot);
      std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
      std::string out = Grouped(whole, regional.thousandsSeparator);
      if (!frac.empty()) out += regional.decimalSeparator + frac;
      const bool zero = std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '.'; });
      return (d < 0 && !zero ? "-" : "") + out;
    }
    case VarType::Date: {
      const Date d = v.AsDate();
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
