/*
 * Reorders a data set's rows to follow the sequence of values a parameter was given. Each row is
 * indexed under a type-tagged key of its value in the chosen column. The given values are then
 * walked in turn, copying the matching rows, and any unmatched rows are moved to the end. Rows
 * keep their query order within each value.
 */
#include "engine/data/row_order.h"

#include <cstdio>
#include <unordered_map>

namespace tarvonel::engine {

namespace {

std::string Number(double d) {
  char buf[32];
  // With 17 significant digits, distinct doubles give distinct text. An Integer 1, a Long 1 and a
  // Double 1.0 all give "n1", so they match one another.
  std::snprintf(buf, sizeof buf, "n%.17g", d);
  return buf;
}

// A value as a key that tells types apart: the text "1" is not the number 1.
std::string Key(const Variant& v) {
  switch (v.Type()) {
    case VarType::String: return "s" + v.AsString();
    case VarType::Integer: return Number(v.AsInteger());
    case VarType::Long: return Number(v.AsLong());
    case VarType::Double: return Number(v.AsDouble());
    case VarType::Boolean: return v.AsBool() ? "b1" : "b0";
    case VarType::Date: return "d" + Number(v.AsDate().serial);
    // Other types, Null among them, yield an empty key: such rows are never indexed and always end
    // up among the trailing rows.
    default: return {};
  }
}

}  // namespace

void OrderRowsAsGiven(DataSet& data, const ValueOrderDef& order, const ParameterValues& params) {
  const auto given = params.find(ParameterKey(order.parameter));
  if (given == params.end() || given->second.empty()) return;
  const int column = data.Index(order.column);
  if (column < 0) return;
  std::unordered_map<std::string, std::vector<size_t>> rowsOf;
  for (size_t r = 0; r < data.rows.size(); ++r) {
    const std::string key = Key(data.rows[r][column]);
    if (!key.empty()) rowsOf[key].push_back(r);
  }
  std::vector<std::vector<Variant>> out;
  out.reserve(data.rows.size());
  std::vector<bool> used(data.rows.size(), false);
  for (const Variant& v : given->second) {
    const auto it = rowsOf.find(Key(v));
    if (it == rowsOf.end()) continue;
    for (size_t r : it->second) {
      // Copied rather than moved, because a value listed twice copies the same rows again.
      out.push_back(data.rows[r]);
      used[r] = true;
    }
  }
  for (size_t r = 0; r < data.rows.size(); ++r)
    if (!used[r]) out.push_back(std::move(data.rows[r]));
  data.rows = std::move(out);
}

}  // namespace tarvonel::engine
