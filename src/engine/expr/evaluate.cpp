// Evaluating an expression's tree in a scope.
#include "engine/expr/expression_tree.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace expression_impl {

Variant Eval(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o);

// Evaluates one node by its kind. Operands are evaluated through Eval, so a failure deep in the
// tree is reported at the position of the node that raised it.
Variant EvalChecked(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o) {
  using K = ExpressionNode::Kind;
  switch (n.kind) {
    case K::Constant: return n.value;
    case K::Failed: Raise(n.errorNumber, n.errorText, "Tarvonel.Report");
    case K::Column: return s.Column(n.column);
    case K::Parameter: return s.Parameter(n.name);
    case K::PageNumber: return s.PageNumber();
    case K::TotalPages: return s.TotalPages();
    case K::PrintDate: return s.PrintDate();
    case K::Unary: {
      const Variant v = Eval(*n.args[0], s, o);
      if (IsNullish(v)) return Null{};
      // Null stays Null under both Not and negation; Not of any other value becomes a Boolean.
      if (n.op == Op::Not) return Truth(v) == 0;
      // Integral values are negated as 64-bit integers and converted back through FromInt64.
      if (IsIntegral(v)) return FromInt64(-Int(v));
      if (v.Type() == VarType::Double) return -v.AsDouble();
      Fail(::tarvonel::err::kTypeMismatch, "não se pode trocar o sinal a " + TypeName(v));
    }
    case K::Binary: {
      const Variant a = Eval(*n.args[0], s, o);
      const Variant b = Eval(*n.args[1], s, o);
      switch (n.op) {
        case Op::Concat: return AsText(a, s.Formats()) + AsText(b, s.Formats());
        case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
          return Comparison(n.op, a, b);
        default: return Arithmetic(n.op, a, b);
      }
    }
    case K::And:
    case K::Or: {
      // Three-valued, and the right side is not evaluated once the left decides.
      const bool isAnd = n.kind == K::And;
      const int left = Truth(Eval(*n.args[0], s, o));
      // Truth gives -1 for Null, 0 for false and 1 for true. For And, a false left side returns
      // false without evaluating the right side; for Or, a true left side returns true. Null with
      // true gives Null under And, and Null with false gives Null under Or. Two trues under And
      // give true, and two falses under Or give false.
      if (left == (isAnd ? 0 : 1)) return left == 1;
      const int right = Truth(Eval(*n.args[1], s, o));
      if (right == (isAnd ? 0 : 1)) return right == 1;
      if (left == -1 || right == -1) return Null{};
      return isAnd;
    }
    case K::If: {
      const Variant c = Eval(*n.args[0], s, o);
      // Only the chosen branch is evaluated. A Null condition counts as not true and takes the
      // else branch.
      return Eval(*n.args[Truth(c) == 1 ? 1 : 2], s, o);
    }
    case K::Call: {
      Args args;
      args.reserve(n.args.size());
      // Every argument is evaluated before the Null check, so an error in any argument is raised
      // even when another argument is Null.
      for (const NodePtr& a : n.args) args.push_back(Eval(*a, s, o));
      if (n.function->nullGivesNull)
        for (const Variant& a : args)
          if (IsNullish(a)) return Null{};
      return n.function->fn(args, s);
    }
    // Totals are not computed here; the scope supplies their values.
    case K::Aggregate: return s.Aggregate(n.aggregate);
  }
  return {};
}

Variant Eval(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o) {
  try {
    return EvalChecked(n, s, o);
  } catch (const Problem& p) {
    // A Problem from Fail is turned into an error at this node's position.
    RaiseAt(o, n.pos, p.number, p.message);
  } catch (const Error& e) {
    // Errors of the scope and of the helpers; ours already name the expression.
    if (e.Description().rfind("Erro na expressão", 0) == 0) throw;
    // Errors raised by the scope or by helpers get this node's position. A description that
    // already begins with the expression prefix is rethrown unchanged, so enclosing Eval calls do
    // not wrap it again with their own position.
    RaiseAt(o, n.pos, e.Number(), e.Description());
  }
}

}  // namespace expression_impl
}  // namespace tarvonel::engine
