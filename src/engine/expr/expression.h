// Expressions of report templates: formula fields, conditions that suppress a
// field or a section, conditions that choose a field's formatting. An
// expression is parsed once, when its template loads, and evaluated many
// times against an ExpressionScope (the current row, the parameters, the page).
// The language is described in docs/template-format.md.
//
// Errors: a malformed expression is a template error (kInvalidTemplate, with
// the file, line and column). An expression that fails while it is evaluated
// raises the classic error of the fault (11 division by zero, 13 type
// mismatch, 6 overflow, 5 invalid argument) with a description naming the
// expression, its file and the line and column of the failing part.
//
// Totals: Sum, Count, Average, Minimum, Maximum and their running forms
// (RunningSum, ...) are parsed here as AggregateCall and evaluated by the scope
// (ExpressionScope::Aggregate), which knows the groups, pages and rows they
// cover. This file computes no totals itself; in the layout, the scope of a
// band passes them to Layouter::Total (layout/formulas.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/template/template.h"
#include "core/date.h"
#include "core/regional.h"
#include "core/variant.h"

namespace tarvonel::engine {

struct ExpressionNode;
struct ExpressionOrigin;
class ExpressionScope;

enum class AggregateKind { Sum, Count, Average, Minimum, Maximum };

// One call of a total, such as `Sum(Vendas.Total, "Cliente")`.
//
// For the scope that evaluates it:
// - `kind` and `running`: RunningSum and the other running forms give the
//   total of the rows up to and including the current one; the others the
//   total of every row of their level.
// - `over`: the level, the call's optional second argument (always a text
//   constant): "" when none was written (the level of the section that prints
//   it is the natural choice: its group in a group header or footer, the page
//   in a page header or footer, the report elsewhere), "report", "page", or
//   the name of a group. The loader of groups checks the names.
// - Value(row): the value the current row adds, the argument evaluated in the
//   row's scope. Count() without an argument counts rows: HasArgument() is
//   false and Value answers 1. Null values add nothing (Count(x) counts the
//   rows where x is not Null; an Average of no values is Null).
// - Key(): a text equal for equal calls (same function, argument and level),
//   to share one accumulator among them.
class AggregateCall {
 public:
  AggregateKind kind = AggregateKind::Sum;
  bool running = false;
  std::string over;
  SourcePos pos;

  // "Sum", "RunningCount"...
  std::string Name() const;
  bool HasArgument() const { return argument_ != nullptr; }
  Variant Value(const ExpressionScope& row) const;
  const std::string& Key() const { return key_; }

 private:
  friend class ExpressionParser;
  std::shared_ptr<const ExpressionNode> argument_;
  std::shared_ptr<const ExpressionOrigin> origin_;
  std::string key_;
};

// What an expression evaluates against. Implemented by the layout for the row
// being laid out; tests implement it with fixed values.
class ExpressionScope {
 public:
  virtual ~ExpressionScope() = default;
  virtual const Regional& Formats() const = 0;
  // The current row's value of a column; Null where there is no row.
  virtual Variant Column(const ColumnRef& column) const = 0;
  // A parameter's current value: its one value, an Array when it holds
  // several, Null when it holds none.
  virtual Variant Parameter(const std::string& name) const = 0;
  virtual int32_t PageNumber() const = 0;
  virtual int32_t TotalPages() const = 0;
  virtual Date PrintDate() const = 0;
  // The value of a total. This default raises error 5 naming the call: a
  // scope without groups and summaries has none to give.
  virtual Variant Aggregate(const AggregateCall& call) const;
};

// A name an expression uses, with where it is written, for the loader's checks.
struct ExpressionReference {
  enum class Kind { Column, Parameter, PageNumber, TotalPages, PrintDate };
  Kind kind = Kind::Column;
  ColumnRef column;
  std::string parameter;
  SourcePos pos;
};

class Expression {
 public:
  // Parses `text`, found at `pos` (line and column of its first character) in
  // template `file`. Raises kInvalidTemplate naming the line and column of
  // the fault.
  static Expression Parse(std::string_view text, const std::string& file, SourcePos pos);

  Variant Evaluate(const ExpressionScope& scope) const;
  // As a condition: True, or a non-zero number, holds; False, zero and Null
  // do not; anything else is error 13.
  bool Holds(const ExpressionScope& scope) const;

  // A copy with everything that does not depend on PageNumber or TotalPages
  // evaluated now in `scope` (an error there is kept, and raised only if the
  // evaluation later reaches it), so that it can be finished when the pages
  // are known.
  Expression Bind(const ExpressionScope& scope) const;
  // Whether the value depends on PageNumber or TotalPages.
  bool DependsOnPages() const;

  const std::vector<ExpressionReference>& References() const;
  // Every total the expression calls, in the order written.
  std::vector<const AggregateCall*> Aggregates() const;
  const std::string& Text() const;
  SourcePos Pos() const;

 private:
  std::shared_ptr<const ExpressionNode> root_;
  std::shared_ptr<const ExpressionOrigin> origin_;
  friend class ExpressionParser;
};

}  // namespace tarvonel::engine
