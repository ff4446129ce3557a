// Rows in the order a user gave their values in, for a report that prints
// what was asked for in that order (labels for a list of customers).
#pragma once

#include "engine/layout/layout.h"
#include "engine/template/template.h"

namespace tarvonel::engine {

// Reorders `data` by the values of `order.parameter`: for each value in
// turn, the rows whose `order.column` holds it, in their query order; a value
// given twice brings its rows twice, and rows that no value names follow at
// the end. A parameter without values leaves the rows as they are.
void OrderRowsAsGiven(DataSet& data, const ValueOrderDef& order, const ParameterValues& params);

}  // namespace tarvonel::engine
