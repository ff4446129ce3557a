// Sorting the rows of a report, splitting them into groups and totalling
// them. Texts sort and group by Portuguese collation (ICU), whatever order
// the database returned them in, so SQLite and ODBC sources agree.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/template/template.h"
#include "core/decimal_number.h"
#include "core/variant.h"

namespace tarvonel::engine {

// Compares two texts by Portuguese collation: <0, 0 or >0.
int CollateCompare(std::string_view a, std::string_view b);

// Compares two values for sorting: nulls first, then numbers, dates, texts
// (collated); values of different kinds by that order.
int CompareValues(const Variant& a, const Variant& b);

// Adds the value of every `by-formula` group key to each row, as the key's
// own column, before the rows are sorted.
void AddFormulaKeys(const Template& t, DataSet& d, const ParameterValues& values, const Regional& regional,
                    Date printDate);

// Puts the rows in the order of the template's group keys (outer first),
// then its `order` columns. Stable: rows that compare equal keep the
// database's order.
void SortRows(const Template& t, DataSet& d);
// Whether each row is in SortRows's order after the one before it: a check
// of rows a database sorted, at a comparison per key and row.
bool RowsInOrder(const Template& t, const DataSet& d);

// Where each group occurrence starts and ends, per group level, for rows
// already sorted by SortRows.
class GroupIndex {
 public:
  GroupIndex() = default;
  GroupIndex(const Template& t, const DataSet& d);
  size_t Levels() const { return start_.size(); }
  // The first row of the occurrence of group `level` holding `row`, and one
  // past its last.
  int Start(size_t level, int row) const { return start_[level][static_cast<size_t>(row)]; }
  int End(size_t level, int row) const { return end_[level][static_cast<size_t>(row)]; }

 private:
  std::vector<std::vector<int>> start_, end_;
};

// Summaries of one data set, computed on demand; a running total grows from
// its last value instead of starting again.
class Summaries {
 public:
  Summaries(const DataSet& d, const GroupIndex& groups) : d_(d), groups_(groups) {}
  // The value of `m` over rows [begin, end).
  Variant Over(const SummaryDef& m, int begin, int end);
  // Over a list of rows (a page's).
  Variant OverRows(const SummaryDef& m, const std::vector<int>& rows);
  // The same with the value each row adds given by `value` (an expression's
  // argument) in place of `m`'s column.
  using RowValue = std::function<Variant(int row)>;
  Variant Over(const SummaryDef& m, int begin, int end, const RowValue& value);
  Variant OverRows(const SummaryDef& m, const std::vector<int>& rows, const RowValue& value);
  // The rows `m` takes for the current `row` (scope group or report).
  void Range(const SummaryDef& m, int row, int& begin, int& end) const;

 private:
  struct Acc {
    long long count = 0;
    decimal::Sum sum;  // by the values' decimals, so that totals agree with their lines
    Variant min, max;
    void Add(const Variant& v);
    Variant Result(SummaryKind kind) const;
  };
  struct Cached {
    int begin = 0, end = 0;
    Acc acc;
  };
  bool Takes(const SummaryDef& m, int row) const;
  const DataSet& d_;
  const GroupIndex& groups_;
  std::map<const SummaryDef*, Cached> cache_;
};

}  // namespace tarvonel::engine
