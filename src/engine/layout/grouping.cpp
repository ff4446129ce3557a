/*
 * Sorts a data set's rows, checks whether they are already sorted, finds where each group
 * occurrence starts and ends, and totals rows. AddFormulaKeys must run first: it appends computed
 * key columns, which SortRows, RowsInOrder and GroupIndex then find by name through
 * DataSet::Index. GroupIndex treats each run of adjacent rows with equal keys as one occurrence,
 * so it needs rows that are already sorted. Values order by kind rank, then by number or by text
 * collation. Summaries caches one accumulator per SummaryDef address and extends it forward when a
 * later call asks for a longer range with the same start.
 */
#include "engine/layout/grouping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include "engine/data/collation.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

// Kinds in sorting order.
int Rank(const Variant& v) {
  // Booleans rank with numbers and dates rank between numbers and texts; every other kind, string
  // or not, falls in the last rank.
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double: return 1;
    case VarType::Date: return 2;
    default: return 3;
  }
}

double Number(const Variant& v) {
  switch (v.Type()) {
    // True counts as -1, so it sorts before false and adds -1 to a sum.
    case VarType::Boolean: return v.AsBool() ? -1 : 0;
    case VarType::Integer: return v.AsInteger();
    case VarType::Long: return v.AsLong();
    case VarType::Double: return v.AsDouble();
    case VarType::Date: return v.AsDate().serial;
    default: return 0;
  }
}

// A value made ready for many comparisons: texts as their collation keys.
struct SortKey {
  int rank = 0;
  double number = 0;
  std::string bytes;
};

// Texts are collated once, into a key, so that sorting compares bytes instead of collating again
// on every comparison; a last-rank value that is not a string gets the key of an empty text.
SortKey MakeKey(const Variant& v) {
  SortKey k;
  k.rank = Rank(v);
  if (k.rank == 3) {
    k.bytes = CollationKey(v.IsString() ? v.AsString() : std::string());
  } else if (k.rank > 0) {
    k.number = Number(v);
  }
  return k;
}

int Compare(const SortKey& a, const SortKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 3) return a.bytes.compare(b.bytes) < 0 ? -1 : a.bytes == b.bytes ? 0 : 1;
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  return 0;
}

struct KeyColumn {
  int index;
  bool descending;
};

// Keys come in order: each group's keys, outer level first, then the `order` columns, always
// ascending. Columns missing from the data get index -1, and callers drop them.
std::vector<KeyColumn> SortColumns(const Template& t, const DataSet& d) {
  std::vector<KeyColumn> out;
  for (const GroupDef& g : t.groups)
    for (const GroupKey& k : g.keys) out.push_back({d.Index(k.column), k.descending});
  for (const ColumnRef& c : t.orderBy) out.push_back({d.Index(c), false});
  return out;
}

}  // namespace

int CollateCompare(std::string_view a, std::string_view b) { return CollateUtf8(a, b); }

int CompareValues(const Variant& a, const Variant& b) {
  const int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 3) return CollateCompare(a.IsString() ? a.AsString() : "", b.IsString() ? b.AsString() : "");
  const double x = Number(a), y = Number(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void AddFormulaKeys(const Template& t, DataSet& d, const ParameterValues& values, const Regional& regional,
                    Date printDate) {
  for (const GroupDef& g : t.groups)
    for (const GroupKey& k : g.keys) {
      // A key that is not a formula, or whose column already exists (including one added by an
      // earlier key), is skipped.
      if (!k.formula || d.Index(k.column) >= 0) continue;
      const size_t column = d.columns.size();
      d.columns.push_back(k.column);
      for (size_t r = 0; r < d.rows.size(); ++r) {
        Variant v = EvaluateForRow(*k.formula, d, static_cast<int>(r), values, regional, printDate);
        // Resizing first puts the new value exactly at index `column`, whatever the row's length
        // was.
        d.rows[r].resize(column);
        d.rows[r].push_back(std::move(v));
      }
    }
}

void SortRows(const Template& t, DataSet& d) {
  std::vector<KeyColumn> columns = SortColumns(t, d);
  std::erase_if(columns, [](const KeyColumn& c) { return c.index < 0; });
  if (columns.empty() || d.rows.size() < 2) return;
  const size_t n = d.rows.size();
  std::vector<SortKey> keys(n * columns.size());
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto& row = d.rows[r];
      const size_t i = static_cast<size_t>(columns[c].index);
      // A row too short for a key column counts as empty there, which sorts first.
      keys[r * columns.size() + c] = MakeKey(i < row.size() ? row[i] : Variant());
    }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Indices are sorted rather than rows, so each row moves only once. At the first column that
  // differs, `descending` flips the comparison.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const int k = Compare(keys[a * columns.size() + c], keys[b * columns.size() + c]);
      if (k != 0) return columns[c].descending ? k > 0 : k < 0;
    }
    return false;
  });
  std::vector<std::vector<Variant>> sorted;
  sorted.reserve(n);
  for (size_t i : order) sorted.push_back(std::move(d.rows[i]));
  d.rows = std::move(sorted);
}

bool RowsInOrder(const Template& t, const DataSet& d) {
  std::vector<KeyColumn> columns = SortColumns(t, d);
  std::erase_if(columns, [](const KeyColumn& c) { return c.index < 0; });
  const Variant none;
  for (size_t r = 1; r < d.rows.size(); ++r) {
    const auto& a = d.rows[r - 1];
    const auto& b = d.rows[r];
    for (const KeyColumn& c : columns) {
      const auto i = static_cast<size_t>(c.index);
      const int k = CompareValues(i < a.size() ? a[i] : none, i < b.size() ? b[i] : none);
      if (k == 0) continue;
      // Only the first differing key decides; later keys matter only on a tie. No rows or a single
      // row is always in order.
      if (c.descending ? k < 0 : k > 0) return false;
      break;
    }
  }
  return true;
}

GroupIndex::GroupIndex(const Template& t, const DataSet& d) {
  const int n = static_cast<int>(d.rows.size());
  // The key columns accumulate across levels, so level g compares every key of levels 0 to g, and
  // a change in an outer group also starts a new inner occurrence.
  std::vector<int> keyColumns;  // of the levels so far
  for (const GroupDef& g : t.groups) {
    for (const GroupKey& k : g.keys) keyColumns.push_back(d.Index(k.column));
    std::vector<int> start(static_cast<size_t>(n)), end(static_cast<size_t>(n));
    const auto same = [&](int a, int b) {
      for (int c : keyColumns) {
        // Missing columns are ignored; with none left, all rows form one occurrence.
        if (c < 0) continue;
        const auto& ra = d.rows[static_cast<size_t>(a)];
        const auto& rb = d.rows[static_cast<size_t>(b)];
        const Variant none;
        if (CompareValues(static_cast<size_t>(c) < ra.size() ? ra[c] : none,
                          static_cast<size_t>(c) < rb.size() ? rb[c] : none) != 0)
          return false;
      }
      return true;
    };
    // For example, keys A A B give start 0,0,2.
    for (int r = 0; r < n; ++r) start[r] = r > 0 && same(r - 1, r) ? start[r - 1] : r;
    // Scanning backwards, the same keys give end 2,2,3, one past each occurrence's last row.
    for (int r = n - 1; r >= 0; --r) end[r] = r + 1 < n && start[r + 1] == start[r] ? end[r + 1] : r + 1;
    start_.push_back(std::move(start));
    end_.push_back(std::move(end));
  }
}

void Summaries::Acc::Add(const Variant& v) {
  // Nulls and empties are neither counted nor summed.
  if (v.IsNull() || v.IsEmpty()) return;
  ++count;
  // Only numbers and booleans add to the sum, while min and max compare values of any kind through
  // CompareValues.
  if (Rank(v) == 1) sum.Add(Number(v));
  if (count == 1 || CompareValues(v, min) < 0) min = v;
  if (count == 1 || CompareValues(v, max) > 0) max = v;
}

Variant Summaries::Acc::Result(SummaryKind kind) const {
  switch (kind) {
    case SummaryKind::Sum: return sum.Value();
    // The count stays a 32-bit integer until it no longer fits, then becomes a double.
    case SummaryKind::Count: return count <= INT32_MAX ? Variant(static_cast<int32_t>(count)) : Variant(static_cast<double>(count));
    // With nothing counted, Average, Minimum and Maximum give Null, but Sum still returns the
    // sum's value.
    case SummaryKind::Average: return count ? Variant(sum.Value() / static_cast<double>(count)) : Variant(Null{});
    case SummaryKind::Minimum: return count ? min : Variant(Null{});
    case SummaryKind::Maximum: return count ? max : Variant(Null{});
  }
  return Null{};
}

bool Summaries::Takes(const SummaryDef& m, int row) const {
  // With `each` set to a valid level, only rows that open an occurrence of that level are taken;
  // otherwise every row is.
  return m.each < 0 || static_cast<size_t>(m.each) >= groups_.Levels() ||
         groups_.Start(static_cast<size_t>(m.each), row) == row;
}

void Summaries::Range(const SummaryDef& m, int row, int& begin, int& end) const {
  const int n = static_cast<int>(d_.rows.size());
  begin = 0;
  end = n;
  // For a row outside the data, the range is the whole set; a running total gets nothing before
  // the first row and everything after the last.
  if (row < 0 || row >= n) {
    if (m.running) end = row < 0 ? 0 : n;
    return;
  }
  if (m.scope == SummaryScope::Group && m.group >= 0 && static_cast<size_t>(m.group) < groups_.Levels()) {
    begin = groups_.Start(static_cast<size_t>(m.group), row);
    end = groups_.End(static_cast<size_t>(m.group), row);
  }
  // A running total stops at the current row, so for row 4 the range ends at 5.
  if (m.running) end = row + 1;
}

Variant Summaries::Over(const SummaryDef& m, int begin, int end) {
  const int column = d_.Index(m.operand);
  // The cache is keyed by the definition's address, so a SummaryDef must stay at the same place
  // between calls.
  Cached& c = cache_[&m];
  // The cached total is kept only when begin is the same and end has not shrunk. For example,
  // after [0,3), a call for [0,5) adds just rows 3 and 4, while a call for [0,2) starts again from
  // begin.
  if (c.begin != begin || c.end > end) c = Cached{begin, begin, Acc{}};
  for (int r = c.end; r < end; ++r) {
    if (!Takes(m, r)) continue;
    const auto& row = d_.rows[static_cast<size_t>(r)];
    if (column >= 0 && static_cast<size_t>(column) < row.size()) c.acc.Add(row[column]);
  }
  c.end = std::max(c.end, end);
  return c.acc.Result(m.kind);
}

// A page's rows are totalled afresh on each call, with no cache.
Variant Summaries::OverRows(const SummaryDef& m, const std::vector<int>& rows) {
  const int column = d_.Index(m.operand);
  Acc acc;
  for (int r : rows) {
    if (!Takes(m, r)) continue;
    const auto& row = d_.rows[static_cast<size_t>(r)];
    if (column >= 0 && static_cast<size_t>(column) < row.size()) acc.Add(row[column]);
  }
  return acc.Result(m.kind);
}

Variant Summaries::Over(const SummaryDef& m, int begin, int end, const RowValue& value) {
  Cached& c = cache_[&m];
  if (c.begin != begin || c.end > end) c = Cached{begin, begin, Acc{}};
  for (int r = c.end; r < end; ++r)
    if (Takes(m, r)) c.acc.Add(value(r));
  c.end = std::max(c.end, end);
  return c.acc.Result(m.kind);
}

Variant Summaries::OverRows(const SummaryDef& m, const std::vector<int>& rows, const RowValue& value) {
  Acc acc;
  for (int r : rows)
    if (Takes(m, r)) acc.Add(value(r));
  return acc.Result(m.kind);
}

}  // namespace tarvonel::engine
