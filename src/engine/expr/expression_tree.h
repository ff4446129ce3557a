// The expression tree and what the files of the language share: values and
// their arithmetic (values.cpp), the functions (functions.cpp), evaluation
// (evaluate.cpp), the parser (parser.cpp). Private to these files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/expression.h"
#include "core/variant.h"

namespace tarvonel::engine {

// Where an expression was written, shared by its nodes' error messages.
struct ExpressionOrigin {
  std::string file;
  std::string text;
  SourcePos pos;
  std::vector<ExpressionReference> references;
};

enum class Op { Add, Sub, Mul, Div, Mod, Concat, Eq, Ne, Lt, Le, Gt, Ge, Neg, Not };

// The language's own parts: found unqualified in these files, as an
// anonymous namespace's names would be.
namespace expression_impl {
struct FunctionDef;
}
using namespace expression_impl;

struct ExpressionNode {
  enum class Kind { Constant, Failed, Column, Parameter, PageNumber, TotalPages, PrintDate, Unary, Binary,
                    And, Or, If, Call, Aggregate };
  Kind kind = Kind::Constant;
  SourcePos pos;
  Variant value;           // Constant
  int32_t errorNumber = 0; // Failed: the error Bind met, raised as it was
  std::string errorText;
  ColumnRef column;
  std::string name;        // parameter; function name as written
  Op op = Op::Add;
  const FunctionDef* function = nullptr;
  AggregateCall aggregate;
  std::vector<std::shared_ptr<const ExpressionNode>> args;
  bool pages = false;      // depends on PageNumber or TotalPages
  int depth = 1;           // levels of nodes down to the deepest leaf
};

using NodePtr = std::shared_ptr<const ExpressionNode>;

namespace expression_impl {

// A fault found while evaluating, raised with its node's position.
struct Problem {
  int32_t number;
  std::string message;
};

[[noreturn]] void Fail(int32_t number, std::string message);
[[noreturn]] void RaiseAt(const ExpressionOrigin& o, SourcePos pos, int32_t number, const std::string& message);

bool IsIntegral(const Variant& v);
bool IsNumber(const Variant& v);
bool IsNullish(const Variant& v);
double Num(const Variant& v);
int64_t Int(const Variant& v);
std::string TypeName(const Variant& v);
Variant FromInt64(int64_t v);
Variant FromDouble(double d);
Variant FromSerial(double serial);
// The text a value joins with `&` or a text function: as a field prints it.
std::string AsText(const Variant& v, const Regional& r);
Variant Arithmetic(Op op, const Variant& a, const Variant& b);
// -1, 0 or 1; both sides of the same kind.
int Compare(const Variant& a, const Variant& b);
Variant Comparison(Op op, const Variant& a, const Variant& b);
// A logical operand: Null stays unknown (-1), else false (0) or true (1).
int Truth(const Variant& v);

using Args = std::vector<Variant>;

struct FunctionDef {
  const char* name;
  int minArgs, maxArgs;
  bool nullGivesNull;  // any Null argument makes the result Null
  Variant (*fn)(const Args&, const ExpressionScope&);
};
const FunctionDef* FindFunction(const std::string& name);

struct AggregateName {
  const char* name;
  AggregateKind kind;
};
extern const AggregateName kAggregates[5];

Variant Eval(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o);

}  // namespace expression_impl
}  // namespace tarvonel::engine
