/*
 * Builds the single SQL query that fills a report from its template. UsedColumns gathers, without
 * duplicates, every column the template's sections, objects, group keys and sort list read.
 * BuildQuery selects those columns and joins the tables by following the links outward from the
 * first table. It then turns the record selection into WHERE conditions with "?" placeholders, and
 * ends with an ORDER BY on the group keys and sort columns. Query::order and Query::orderAt mark
 * that ORDER BY, so a session that collates as the runtime does can sort by it instead.
 */
#include "engine/data/query.h"

#include <set>

#include "engine/expr/expression.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

// Inner double quotes are doubled, so a"b becomes "a""b" and a name can never close the quoting
// early.
std::string QuoteIdentifier(const std::string& name) {
  return "\"" + text::Replace(name, "\"", "\"\"") + "\"";
}

namespace {

// Qualifies every column with its table, so two tables with a column of the same name stay
// distinct in SELECT, ON and WHERE.
std::string Col(const ColumnRef& c) { return QuoteIdentifier(c.table) + "." + QuoteIdentifier(c.column); }

// Keeps the first spelling of a column and the order in which columns are first used; a later
// match that differs only in case is dropped.
void AddColumn(std::vector<ColumnRef>& out, const ColumnRef& c) {
  for (const ColumnRef& have : out)
    if (text::EqualsIgnoreCase(have.table, c.table) && text::EqualsIgnoreCase(have.column, c.column)) return;
  out.push_back(c);
}

// The columns an expression reads (inside totals too); a name of no table
// of `t` is a value one of its subreports returns, not a column.
void AddColumns(std::vector<ColumnRef>& out, const ExpressionPtr& e, const Template& t) {
  // Optional expressions (a section or object without a suppress condition) arrive null and add
  // nothing.
  if (!e) return;
  for (const ExpressionReference& r : e->References())
    if (r.kind == ExpressionReference::Kind::Column && t.FindTable(r.column.table)) AddColumn(out, r.column);
}

void AddExpressionColumns(std::vector<ColumnRef>& out, const SectionDef& s, const Template& t) {
  AddColumns(out, s.suppressIf, t);
  for (const ReportObject& o : s.objects) {
    AddColumns(out, o.formula, t);
    AddColumns(out, o.suppressIf, t);
    for (const ConditionalFormat& f : o.formats) AddColumns(out, f.condition, t);
  }
}

}  // namespace

// Columns are collected in this order: section and object expressions, then the columns objects
// print, then group keys, then the sort list, then the as-given order column. That order becomes
// the SELECT list and the indexes used by Query::order.
std::vector<ColumnRef> UsedColumns(const Template& t) {
  std::vector<ColumnRef> out;
  for (const AreaDef& a : t.areas)
    for (const SectionDef& s : a.sections) {
      AddExpressionColumns(out, s, t);
      for (const ReportObject& o : s.objects) {
        if ((o.kind == objectkind::kField || o.kind == objectkind::kBarcode) &&
            o.source == FieldSource::Column)
          AddColumn(out, o.column);
        if (o.kind == objectkind::kField && o.source == FieldSource::Summary) AddColumn(out, o.summary.operand);
        // An image object with no fixed image takes its picture from a column.
        if (o.kind == objectkind::kImage && !o.image) AddColumn(out, o.column);
        if (o.kind == objectkind::kSubreport && !o.linkColumn.table.empty()) AddColumn(out, o.linkColumn);
      }
    }
  // The runtime sorts and groups the rows itself, by collation.
  for (const GroupDef& g : t.groups)
    for (const GroupKey& k : g.keys)
      if (k.formula) AddColumns(out, k.formula, t);
      else AddColumn(out, k.column);
  for (const ColumnRef& c : t.orderBy) AddColumn(out, c);
  // The rows are put in the order given after the query: it needs the column.
  if (t.orderAsGiven) AddColumn(out, t.orderAsGiven->column);
  return out;
}

// The "?" placeholders and q.params are appended together, each in the order of the WHERE terms.
// Link conditions carry no values, so the nth placeholder always matches params[n].
Query BuildQuery(const Template& t, const ParameterValues& values) {
  Query q;
  q.columns = UsedColumns(t);
  std::string sql = "SELECT ";
  if (q.columns.empty()) {
    // With no used columns, the query still selects a constant so that it returns one row per
    // joined row.
    sql += "1";
  } else {
    for (size_t i = 0; i < q.columns.size(); ++i) sql += (i ? ", " : "") + Col(q.columns[i]);
  }
  if (t.tables.empty()) {
    // Without tables there is nothing to join, filter or sort, and sortable keeps its default of
    // false.
    q.sql = sql;
    return q;
  }
  // The first table, then each table as a link reaches it; tables that no
  // link reaches are crossed in.
  std::set<std::string> joined{text::UCase(t.tables[0].name)};
  sql += " FROM " + QuoteIdentifier(t.tables[0].name);
  // Passes repeat until one adds no table, so the order of links does not matter. With links B-C
  // then A-B and A first, pass one skips B-C (neither side joined) and adds B; pass two adds C;
  // pass three adds nothing.
  bool progress = true;
  while (progress) {
    progress = false;
    for (const LinkDef& l : t.links) {
      const bool hasFrom = joined.count(text::UCase(l.from.table)) > 0;
      const bool hasTo = joined.count(text::UCase(l.to.table)) > 0;
      // A link with both ends joined is left for WHERE; a link with neither end joined waits for a
      // later pass.
      if (hasFrom == hasTo) continue;
      const std::string& added = hasFrom ? l.to.table : l.from.table;
      // It is a LEFT JOIN only when the link is outer and the table it starts from is the one
      // already joined.
      sql += std::string(l.outer && hasFrom ? " LEFT JOIN " : " JOIN ") + QuoteIdentifier(added) +
             " ON " + Col(l.from) + " = " + Col(l.to);
      joined.insert(text::UCase(added));
      progress = true;
    }
  }
  for (const TableDef& table : t.tables)
    if (joined.insert(text::UCase(table.name)).second) sql += " CROSS JOIN " + QuoteIdentifier(table.name);
  // Links between tables already joined become conditions.
  std::vector<std::string> where;
  for (const LinkDef& l : t.links) {
    const std::string text = Col(l.from) + " = " + Col(l.to);
    // A link whose exact condition was not used as an ON clause, such as a second link between two
    // tables already joined, is kept as a filter instead.
    if (sql.find(" ON " + text) == std::string::npos) where.push_back(text);
  }
  for (const SelectionDef& s : t.selection) {
    switch (s.value.kind) {
      case Operand::Kind::Column:
        where.push_back(Col(s.column) + " " + s.op + " " + Col(s.value.column));
        break;
      case Operand::Kind::Constant:
        where.push_back(Col(s.column) + " " + s.op + " ?");
        q.params.push_back(s.value.constant);
        break;
      case Operand::Kind::Parameter: {
        const auto it = values.find(ParameterKey(s.value.parameter));
        const std::vector<Variant> none;
        const std::vector<Variant>& v = it == values.end() ? none : it->second;
        // `in` too: a list left empty would otherwise print every row.
        if (v.empty()) {
          Raise(err::kParameterWithoutValue,
                "O parâmetro " + s.value.parameter + " não tem valor", "Tarvonel.Report");
        }
        // A single-value "=" given several values becomes IN; for example, two values give "IN (?,
        // ?)" and bind both values in order.
        if (s.op == "in" || (s.op == "=" && v.size() > 1)) {
          std::string list;
          for (size_t i = 0; i < v.size(); ++i) list += i ? ", ?" : "?";
          where.push_back(Col(s.column) + " IN (" + list + ")");
          q.params.insert(q.params.end(), v.begin(), v.end());
        } else {
          where.push_back(Col(s.column) + " " + s.op + " ?");
          q.params.push_back(v.front());
        }
        break;
      }
    }
  }
  // The first condition opens WHERE and each later one is joined with AND.
  for (size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  // The runtime sorts again by collation; the database's order only
  // settles rows whose keys are equal.
  std::vector<std::string> order;
  q.sortable = true;
  // Records the key as an index into q.columns; a key that is not among them leaves sortable
  // false.
  const auto term = [&](const ColumnRef& c, bool descending) {
    for (size_t i = 0; i < q.columns.size(); ++i)
      if (text::EqualsIgnoreCase(q.columns[i].table, c.table) && text::EqualsIgnoreCase(q.columns[i].column, c.column))
        return q.order.push_back({i, descending});
    q.sortable = false;
  };
  for (const GroupDef& g : t.groups)
    for (const GroupKey& k : g.keys)
      if (!k.formula) {
        order.push_back(Col(k.column) + (k.descending ? " DESC" : ""));
        term(k.column, k.descending);
      } else {
        // A formula key adds no SQL term, so the database ORDER BY cannot reproduce the runtime's
        // order.
        q.sortable = false;
      }
  for (const ColumnRef& c : t.orderBy) {
    order.push_back(Col(c));
    term(c, false);
  }
  // Marks the offset of " ORDER BY", so that sql.substr(0, orderAt) is the query without its
  // ordering.
  if (!order.empty()) q.orderAt = sql.size();
  for (size_t i = 0; i < order.size(); ++i) sql += (i ? ", " : " ORDER BY ") + order[i];
  q.sql = sql;
  return q;
}

}  // namespace tarvonel::engine
