/*
 * Implements the public faces of a parsed expression and of a total call on top of the shared node
 * tree and its origin. Evaluate and Holds run the tree through Eval, which places any error at the
 * origin's file and position. AggregateCall holds its argument's subtree and that same origin, so
 * the scope can evaluate a total's value row by row. The base ExpressionScope has no totals and
 * refuses every aggregate call.
 */
#include "engine/expr/expression.h"

#include "engine/expr/expression_tree.h"
#include "core/error.h"

namespace tarvonel::engine {

// ---- AggregateCall, ExpressionScope, Expression ----

std::string AggregateCall::Name() const {
  // Indexed by AggregateKind, so this list must keep the enum's order; a running call gets a
  // "Running" prefix, as in "RunningSum".
  static const char* kNames[] = {"Sum", "Count", "Average", "Minimum", "Maximum"};
  return std::string(running ? "Running" : "") + kNames[static_cast<int>(kind)];
}

Variant AggregateCall::Value(const ExpressionScope& row) const {
  // Count() without an argument adds 1 for each row, which makes it a row count.
  if (!argument_) return 1;
  return Eval(*argument_, row, *origin_);
}

Variant ExpressionScope::Aggregate(const AggregateCall& call) const {
  Fail(::tarvonel::err::kInvalidCall, "o total " + call.Key() + " não tem valor neste relatório");
}

Variant Expression::Evaluate(const ExpressionScope& scope) const { return Eval(*root_, scope, *origin_); }

bool Expression::Holds(const ExpressionScope& scope) const {
  // Evaluated outside the try, so errors from evaluation keep their own messages. Only Truth's
  // rejection of a non-logical value is reported at the expression's start.
  const Variant v = Evaluate(scope);
  try {
    return Truth(v) == 1;
  } catch (const Problem& p) {
    RaiseAt(*origin_, origin_->pos, p.number, "a condição deve ser verdadeira ou falsa, encontrado " + TypeName(v));
  }
}

bool Expression::DependsOnPages() const { return root_->pages; }

const std::vector<ExpressionReference>& Expression::References() const { return origin_->references; }

namespace {
// A depth-first walk that visits each node before its arguments, left to right, so calls come out
// in the order they are written.
void CollectAggregates(const ExpressionNode& n, std::vector<const AggregateCall*>& out) {
  if (n.kind == ExpressionNode::Kind::Aggregate) out.push_back(&n.aggregate);
  for (const NodePtr& a : n.args) CollectAggregates(*a, out);
}
}  // namespace

std::vector<const AggregateCall*> Expression::Aggregates() const {
  std::vector<const AggregateCall*> out;
  CollectAggregates(*root_, out);
  return out;
}

const std::string& Expression::Text() const { return origin_->text; }
SourcePos Expression::Pos() const { return origin_->pos; }

}  // namespace tarvonel::engine
