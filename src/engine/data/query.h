// The one query that fills a report: the columns its objects use, from its
// tables joined by its links, filtered by its record selection. Values are
// bound as SQL parameters, never written into the text.
#pragma once

#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/template/template.h"
#include "core/variant.h"

namespace tarvonel::engine {

// A key the rows are sorted by: a column of the result.
struct OrderTerm {
  size_t column;  // in Query::columns
  bool descending = false;
};

struct Query {
  std::string sql;               // with "?" where a value is bound
  std::vector<Variant> params;   // in the order of the "?"
  std::vector<ColumnRef> columns;  // of the result, in order
  // The runtime's order (group keys, then `order`), and where `sql`'s own
  // ORDER BY (by the database's collation) begins. A session that collates
  // as the runtime does may sort by `order` itself and say so in
  // DataSet::ordered; `sortable` is false when a key is a formula, which
  // only the runtime can sort by.
  std::vector<OrderTerm> order;
  size_t orderAt = std::string::npos;
  bool sortable = false;
};

namespace err {
inline constexpr int32_t kParameterWithoutValue = 20502;
}

// An identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(const std::string& name);

// Builds the query for `t` with the parameters' current values. A selection
// on a single-value parameter without a value raises kParameterWithoutValue;
// "in" with a multi-value parameter holding no values selects every row.
Query BuildQuery(const Template& t, const ParameterValues& values);

// The columns of `t` that its objects (and its subreports' links) print,
// total, group on and sort by.
std::vector<ColumnRef> UsedColumns(const Template& t);

}  // namespace tarvonel::engine
