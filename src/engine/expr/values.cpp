// Values in expressions: their kinds, arithmetic, comparison and truth.
#include <cmath>
#include <limits>

#include "engine/expr/expression_tree.h"
#include "engine/layout/layout.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace expression_impl {

// Throws a Problem carrying the error number and message. RaiseAt instead prefixes the expression
// text, file, line and column.
[[noreturn]] void Fail(int32_t number, std::string message) { throw Problem{number, std::move(message)}; }

[[noreturn]] void RaiseAt(const ExpressionOrigin& o, SourcePos pos, int32_t number, const std::string& message) {
  Raise(number,
        "Erro na expressão \"" + o.text + "\" (" + o.file + ", linha " + std::to_string(pos.line) + ", coluna " +
            std::to_string(pos.column) + "): " + message,
        "Tarvonel.Report");
}

// Integer and Long are both integral. Null and Empty are both treated as missing.
bool IsIntegral(const Variant& v) { return v.Type() == VarType::Integer || v.Type() == VarType::Long; }
bool IsNumber(const Variant& v) { return IsIntegral(v) || v.Type() == VarType::Double; }
bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
// Any type other than Integer or Long goes through AsDouble.
double Num(const Variant& v) {
  switch (v.Type()) {
    case VarType::Integer: return v.AsInteger();
    case VarType::Long: return v.AsLong();
    default: return v.AsDouble();
  }
}
int64_t Int(const Variant& v) { return v.Type() == VarType::Integer ? v.AsInteger() : v.AsLong(); }

std::string TypeName(const Variant& v) {
  switch (v.Type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double: return "um número";
    case VarType::String: return "um texto";
    case VarType::Date: return "uma data";
    case VarType::Boolean: return "um valor lógico";
    case VarType::Array: return "uma lista de valores";
    case VarType::Null:
    case VarType::Empty: return "Null";
    default: return "um objecto";
  }
}

// Narrows to int32 when the value fits, otherwise returns a double. For example, 2147483647 + 1
// gives the double 2147483648.
Variant FromInt64(int64_t v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

// Infinity or NaN, for example from 1e308 * 10, becomes an overflow error.
Variant FromDouble(double d) {
  if (!std::isfinite(d)) Fail(::tarvonel::err::kOverflow, "o resultado excede a capacidade de um número");
  return Variant(d);
}

Variant FromSerial(double serial) {
  if (!IsDateInRange(serial)) Fail(::tarvonel::err::kOverflow, "a data sai do calendário (anos 100 a 9999)");
  return Variant(Date{serial});
}

// The text a value joins with `&` or a text function: as a field prints it.
std::string AsText(const Variant& v, const Regional& r) {
  if (IsNullish(v)) return {};
  if (v.IsArray()) {
    std::string s;
    const Array& a = v.AsArray();
    for (int32_t i = a.LBound(); i <= a.UBound(); ++i) {
      if (i > a.LBound()) s += ", ";
      s += AsText(a[i], r);
    }
    return s;
  }
  return FormatValue(v, -1, r);
}

Variant Arithmetic(Op op, const Variant& a, const Variant& b) {
  // Null on either side propagates. "+" on two texts concatenates, while a text mixed with a
  // number fails with a hint to use &.
  if (IsNullish(a) || IsNullish(b)) return Null{};
  const char* verb = op == Op::Add ? "somar" : op == Op::Sub ? "subtrair" : op == Op::Mul ? "multiplicar" : "dividir";
  if (op == Op::Add && a.IsString() && b.IsString()) return a.AsString() + b.AsString();
  // Dates move by days; the difference of two dates is their days apart.
  if (a.Type() == VarType::Date || b.Type() == VarType::Date) {
    if (op == Op::Add && a.Type() == VarType::Date && IsNumber(b)) return FromSerial(a.AsDate().serial + Num(b));
    if (op == Op::Add && IsNumber(a) && b.Type() == VarType::Date) return FromSerial(b.AsDate().serial + Num(a));
    if (op == Op::Sub && a.Type() == VarType::Date && IsNumber(b)) return FromSerial(a.AsDate().serial - Num(b));
    if (op == Op::Sub && a.Type() == VarType::Date && b.Type() == VarType::Date)
      return FromDouble(a.AsDate().serial - b.AsDate().serial);
  }
  if (!IsNumber(a) || !IsNumber(b)) {
    std::string hint = op == Op::Add && (a.IsString() || b.IsString()) ? "; para juntar textos use &" : "";
    Fail(::tarvonel::err::kTypeMismatch, std::string("não se pode ") + verb + " " + TypeName(a) + " e " + TypeName(b) + hint);
  }
  // Checked before either path, so a zero divisor of 0.0 also fails.
  if ((op == Op::Div || op == Op::Mod) && Num(b) == 0) Fail(::tarvonel::err::kDivisionByZero, "divisão por zero");
  // Both Integer and Long operands are widened to int64 before the operation. "/" skips this path,
  // so 7/2 gives 3.5. Integer mod truncates, so 7 mod -2 is 1, while doubles use fmod, so 7.5 mod
  // 2 is 1.5.
  if (IsIntegral(a) && IsIntegral(b)) {
    const int64_t x = Int(a), y = Int(b);
    switch (op) {
      case Op::Add: return FromInt64(x + y);
      case Op::Sub: return FromInt64(x - y);
      case Op::Mul: return FromInt64(x * y);
      case Op::Mod: return FromInt64(x % y);
      default: break;
    }
  }
  const double x = Num(a), y = Num(b);
  switch (op) {
    case Op::Add: return FromDouble(x + y);
    case Op::Sub: return FromDouble(x - y);
    case Op::Mul: return FromDouble(x * y);
    case Op::Div: return FromDouble(x / y);
    default: return FromDouble(std::fmod(x, y));
  }
}

// -1, 0 or 1; both sides of the same kind.
int Compare(const Variant& a, const Variant& b) {
  // Two integral values compare exactly as int64, and mixed numbers compare as doubles. Texts
  // compare in UTF-16 order, dates with their own operators, and booleans with false below true.
  // Any other pair fails.
  if (IsNumber(a) && IsNumber(b)) {
    if (IsIntegral(a) && IsIntegral(b)) return Int(a) < Int(b) ? -1 : Int(a) > Int(b) ? 1 : 0;
    const double x = Num(a), y = Num(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.IsString() && b.IsString()) {
    const int c = text::CompareUtf16(a.AsString(), b.AsString());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (a.Type() == VarType::Date && b.Type() == VarType::Date)
    return a.AsDate() < b.AsDate() ? -1 : a.AsDate() > b.AsDate() ? 1 : 0;
  if (a.Type() == VarType::Boolean && b.Type() == VarType::Boolean) return int(a.AsBool()) - int(b.AsBool());
  Fail(::tarvonel::err::kTypeMismatch, "não se pode comparar " + TypeName(a) + " com " + TypeName(b));
}

Variant Comparison(Op op, const Variant& a, const Variant& b) {
  // Null on either side gives Null rather than a boolean, so the result can stay unknown.
  if (IsNullish(a) || IsNullish(b)) return Null{};
  const int c = Compare(a, b);
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    default: return c >= 0;
  }
}

// A logical operand: Null stays unknown (-1), else false (0) or true (1).
int Truth(const Variant& v) {
  // Any nonzero number is true, so 0.5 gives 1. Text and dates fail with a type mismatch.
  if (IsNullish(v)) return -1;
  if (v.Type() == VarType::Boolean) return v.AsBool() ? 1 : 0;
  if (IsNumber(v)) return Num(v) != 0 ? 1 : 0;
  Fail(::tarvonel::err::kTypeMismatch, "esperado um valor lógico (verdadeiro ou falso), encontrado " + TypeName(v));
}

}  // namespace expression_impl
}  // namespace tarvonel::engine
