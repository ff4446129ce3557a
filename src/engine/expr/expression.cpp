#include "engine/expr/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/layout/layout.h"
#include "engine/template/template_loader.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

// Where an expression was written, shared by its nodes' error messages.
struct ExpressionOrigin {
  std::string file;
  std::string text;
  SourcePos pos;
  std::vector<ExpressionReference> references;
};

enum class Op { Add, Sub, Mul, Div, Mod, Concat, Eq, Ne, Lt, Le, Gt, Ge, Neg, Not };

namespace {
struct FunctionDef;
}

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

namespace {

// A fault found while evaluating, raised with its node's position.
struct Problem {
  int32_t number;
  std::string message;
};

[[noreturn]] void Fail(int32_t number, std::string message) { throw Problem{number, std::move(message)}; }

[[noreturn]] void RaiseAt(const ExpressionOrigin& o, SourcePos pos, int32_t number, const std::string& message) {
  Raise(number,
        "Erro na expressão \"" + o.text + "\" (" + o.file + ", linha " + std::to_string(pos.line) + ", coluna " +
            std::to_string(pos.column) + "): " + message,
        "Tarvonel.Report");
}

bool IsIntegral(const Variant& v) { return v.Type() == VarType::Integer || v.Type() == VarType::Long; }
bool IsNumber(const Variant& v) { return IsIntegral(v) || v.Type() == VarType::Double; }
bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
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

Variant FromInt64(int64_t v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<double>(v));
}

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
  if ((op == Op::Div || op == Op::Mod) && Num(b) == 0) Fail(::tarvonel::err::kDivisionByZero, "divisão por zero");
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
  if (IsNullish(v)) return -1;
  if (v.Type() == VarType::Boolean) return v.AsBool() ? 1 : 0;
  if (IsNumber(v)) return Num(v) != 0 ? 1 : 0;
  Fail(::tarvonel::err::kTypeMismatch, "esperado um valor lógico (verdadeiro ou falso), encontrado " + TypeName(v));
}

// ---- Functions ----

using Args = std::vector<Variant>;

struct FunctionDef {
  const char* name;
  int minArgs, maxArgs;
  bool nullGivesNull;  // any Null argument makes the result Null
  Variant (*fn)(const Args&, const ExpressionScope&);
};

std::string Text(const Args& a, size_t i, const ExpressionScope& s) { return AsText(a[i], s.Formats()); }

double Number(const Args& a, size_t i, const char* what) {
  if (!IsNumber(a[i])) Fail(::tarvonel::err::kTypeMismatch, std::string("esperado um número (") + what + "), encontrado " + TypeName(a[i]));
  return Num(a[i]);
}

// A whole, non-negative count.
size_t Count(const Args& a, size_t i, const char* what) {
  const double d = Number(a, i, what);
  if (d < 0 || d != std::floor(d) || d > 1e9)
    Fail(::tarvonel::err::kInvalidCall, std::string("esperado um número inteiro não negativo (") + what + "), encontrado " +
                                FormatValue(a[i], -1, Regional::Portuguese()));
  return static_cast<size_t>(d);
}

Date DateArg(const Args& a, size_t i, const ExpressionScope& s) {
  if (a[i].Type() == VarType::Date) return a[i].AsDate();
  if (a[i].IsString()) {
    Date d;
    if (s.Formats().ParseDate(a[i].AsString(), d)) return d;
  }
  Fail(::tarvonel::err::kTypeMismatch, "esperado uma data, encontrado " + TypeName(a[i]) +
                               (a[i].IsString() ? " \"" + a[i].AsString() + "\"" : ""));
}

int Decimals(const Args& a, size_t i) {
  if (a.size() <= i) return -1;
  const double d = Number(a, i, "casas decimais");
  if (!(d >= 0 && d <= 15) || d != std::floor(d))
    Fail(::tarvonel::err::kInvalidCall, "esperado entre 0 e 15 casas decimais, encontrado " +
                                            FormatValue(a[i], -1, Regional::Portuguese()));
  return static_cast<int>(d);
}

std::string Pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

// A date by a pattern: yyyy yy mm m dd d hh h nn n ss s; other characters as written.
std::string DatePattern(Date date, const std::string& pattern) {
  const DateParts p = SplitDate(date);
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
    size_t n = 1;
    while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
    switch (c) {
      case 'y': out += n >= 4 ? Pad(p.year, 4) : Pad(p.year % 100, 2); break;
      case 'm': out += Pad(p.month, n >= 2 ? 2 : 1); break;
      case 'd': out += Pad(p.day, n >= 2 ? 2 : 1); break;
      case 'h': out += Pad(p.hour, n >= 2 ? 2 : 1); break;
      case 'n': out += Pad(p.minute, n >= 2 ? 2 : 1); break;
      case 's': out += Pad(p.second, n >= 2 ? 2 : 1); break;
      default: out.append(pattern, i, n);
    }
    i += n;
  }
  return out;
}

double RoundAway(double x, int decimals) {
  // A whole number has no decimals to round; and every double from 2^52 up
  // is whole, so the scaling below never overflows.
  if (x == std::trunc(x)) return x;
  const double p = std::pow(10.0, decimals);
  // The decimal text decides ties: 2.675 is kept as 2.67499999..., but is
  // written and meant as 2.675.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::fabs(x) * p);
  const double r = std::round(std::strtod(buf, nullptr)) / p;
  return x < 0 ? -r : r;
}

const FunctionDef kFunctions[] = {
    {"Upper", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::UCase(Text(a, 0, s)); }},
    {"Lower", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::LCase(Text(a, 0, s)); }},
    {"Trim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::Trim(Text(a, 0, s)); }},
    {"LTrim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::LTrim(Text(a, 0, s)); }},
    {"RTrim", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return text::RTrim(Text(a, 0, s)); }},
    {"Left", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return text::Left(Text(a, 0, s), Count(a, 1, "número de caracteres")); }},
    {"Right", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return text::Right(Text(a, 0, s), Count(a, 1, "número de caracteres")); }},
    {"Mid", 2, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       const size_t start = Count(a, 1, "posição inicial");
       if (start == 0) Fail(::tarvonel::err::kInvalidCall, "esperado uma posição inicial a partir de 1, encontrado 0");
       return text::Mid(Text(a, 0, s), start, a.size() > 2 ? Count(a, 2, "número de caracteres") : std::string::npos);
     }},
    {"Length", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return static_cast<int32_t>(text::Len(Text(a, 0, s))); }},
    {"Replace", 3, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       const std::string find = Text(a, 1, s);
       if (find.empty()) return Text(a, 0, s);
       return text::Replace(Text(a, 0, s), find, Text(a, 2, s));
     }},
    {"InStr", 2, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       return static_cast<int32_t>(text::InStr(1, Text(a, 0, s), Text(a, 1, s)));
     }},
    {"Text", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return FormatValue(a[0], Decimals(a, 1), s.Formats()); }},
    {"FormatNumber", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       Number(a, 0, "o valor a formatar");
       return FormatValue(a[0], a.size() > 1 ? Decimals(a, 1) : 2, s.Formats());
     }},
    {"FormatDate", 1, 2, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       const Date d = DateArg(a, 0, s);
       return a.size() > 1 ? DatePattern(d, Text(a, 1, s)) : s.Formats().FormatDate(d);
     }},
    {"FormatTime", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant { return s.Formats().FormatTime(DateArg(a, 0, s)); }},
    {"ToNumber", 1, 1, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       if (IsNumber(a[0])) return a[0];
       double d = 0;
       if (a[0].IsString() && s.Formats().ParseNumber(a[0].AsString(), d)) return FromDouble(d);
       Fail(::tarvonel::err::kTypeMismatch, "esperado um número, encontrado " + TypeName(a[0]) +
                                    (a[0].IsString() ? " \"" + a[0].AsString() + "\"" : ""));
     }},
    {"Round", 1, 2, true,
     [](const Args& a, const ExpressionScope&) -> Variant {
       const double x = Number(a, 0, "o valor a arredondar");
       const int d = a.size() > 1 ? Decimals(a, 1) : 0;
       if (IsIntegral(a[0])) return a[0];
       return FromDouble(RoundAway(x, d));
     }},
    {"Abs", 1, 1, true,
     [](const Args& a, const ExpressionScope&) -> Variant {
       Number(a, 0, "o valor");
       return IsIntegral(a[0]) ? FromInt64(std::llabs(Int(a[0]))) : Variant(std::fabs(a[0].AsDouble()));
     }},
    {"Year", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).year; }},
    {"Month", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).month; }},
    {"Day", 1, 1, true, [](const Args& a, const ExpressionScope& s) -> Variant { return SplitDate(DateArg(a, 0, s)).day; }},
    {"Date", 1, 3, true,
     [](const Args& a, const ExpressionScope& s) -> Variant {
       if (a.size() == 1) {
         Date d;
         if (a[0].Type() == VarType::Date) return Date{std::floor(a[0].AsDate().serial)};
         if (a[0].IsString() && s.Formats().ParseDate(a[0].AsString(), d)) return Date{std::floor(d.serial)};
         Fail(::tarvonel::err::kTypeMismatch, "esperado uma data (\"aaaa-mm-dd\"), encontrado " + TypeName(a[0]) +
                                      (a[0].IsString() ? " \"" + a[0].AsString() + "\"" : ""));
       }
       if (a.size() != 3) Fail(::tarvonel::err::kInvalidCall, "esperado Date(ano, mês, dia) ou Date(\"aaaa-mm-dd\")");
       const double y = Number(a, 0, "o ano"), m = Number(a, 1, "o mês"), d = Number(a, 2, "o dia");
       if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || y != std::floor(y) || m != std::floor(m) ||
           d != std::floor(d) || d > DaysInMonth(static_cast<int>(y), static_cast<int>(m)))
         Fail(::tarvonel::err::kInvalidCall, "não existe a data " + FormatValue(a[0], -1, s.Formats()) + "-" +
                                     FormatValue(a[1], -1, s.Formats()) + "-" + FormatValue(a[2], -1, s.Formats()));
       return MakeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
     }},
    {"IsNull", 1, 1, false, [](const Args& a, const ExpressionScope&) -> Variant { return IsNullish(a[0]); }},
    {"IfNull", 2, 2, false,
     [](const Args& a, const ExpressionScope&) -> Variant { return IsNullish(a[0]) ? a[1] : a[0]; }},
};

struct Alias {
  const char* alias;
  const char* name;
};
const Alias kAliases[] = {{"UCase", "Upper"}, {"LCase", "Lower"}, {"Len", "Length"}, {"ToText", "Text"}};

const FunctionDef* FindFunction(const std::string& name) {
  std::string wanted = name;
  for (const Alias& a : kAliases)
    if (text::EqualsIgnoreCase(a.alias, name)) wanted = a.name;
  for (const FunctionDef& f : kFunctions)
    if (text::EqualsIgnoreCase(f.name, wanted)) return &f;
  return nullptr;
}

struct AggregateName {
  const char* name;
  AggregateKind kind;
};
const AggregateName kAggregates[] = {{"Sum", AggregateKind::Sum},         {"Count", AggregateKind::Count},
                                     {"Average", AggregateKind::Average}, {"Minimum", AggregateKind::Minimum},
                                     {"Maximum", AggregateKind::Maximum}};

// ---- Evaluation ----

Variant Eval(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o);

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
      if (n.op == Op::Not) return Truth(v) == 0;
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
      if (left == (isAnd ? 0 : 1)) return left == 1;
      const int right = Truth(Eval(*n.args[1], s, o));
      if (right == (isAnd ? 0 : 1)) return right == 1;
      if (left == -1 || right == -1) return Null{};
      return isAnd;
    }
    case K::If: {
      const Variant c = Eval(*n.args[0], s, o);
      return Eval(*n.args[Truth(c) == 1 ? 1 : 2], s, o);
    }
    case K::Call: {
      Args args;
      args.reserve(n.args.size());
      for (const NodePtr& a : n.args) args.push_back(Eval(*a, s, o));
      if (n.function->nullGivesNull)
        for (const Variant& a : args)
          if (IsNullish(a)) return Null{};
      return n.function->fn(args, s);
    }
    case K::Aggregate: return s.Aggregate(n.aggregate);
  }
  return {};
}

Variant Eval(const ExpressionNode& n, const ExpressionScope& s, const ExpressionOrigin& o) {
  try {
    return EvalChecked(n, s, o);
  } catch (const Problem& p) {
    RaiseAt(o, n.pos, p.number, p.message);
  } catch (const Error& e) {
    // Errors of the scope and of the helpers; ours already name the expression.
    if (e.Description().rfind("Erro na expressão", 0) == 0) throw;
    RaiseAt(o, n.pos, e.Number(), e.Description());
  }
}

// ---- Lexing ----

enum class T { Number, Text, Word, Param, Op, End };

struct Tok {
  T kind = T::End;
  std::string text;
  SourcePos pos;
};

bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool WordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

std::string Shown(const Tok& t) {
  switch (t.kind) {
    case T::End: return "o fim da expressão";
    case T::Text: return "o texto \"" + t.text + "\"";
    case T::Param: return "\"?" + t.text + "\"";
    default: return "\"" + t.text + "\"";
  }
}

}  // namespace

class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const std::string& file, SourcePos pos) : s_(text), line_(pos.line), col_(pos.column) {
    origin_ = std::make_shared<ExpressionOrigin>();
    origin_->file = file;
    origin_->text = std::string(text);
    origin_->pos = pos;
  }

  Expression Run() {
    Lex();
    if (Peek().kind == T::End) Fail(Peek(), "uma expressão");
    NodePtr root = ParseExpr();
    if (Peek().kind != T::End) Fail(Peek(), "um operador ou o fim da expressão");
    Expression e;
    e.root_ = std::move(root);
    e.origin_ = origin_;
    return e;
  }

  static std::shared_ptr<ExpressionNode> Fold(const ExpressionNode& n, const ExpressionScope& s,
                                              const ExpressionOrigin& o) {
    auto out = std::make_shared<ExpressionNode>(n);
    if (!n.pages) {
      try {
        out->value = Eval(n, s, o);
        out->kind = ExpressionNode::Kind::Constant;
      } catch (const Error& e) {
        out->kind = ExpressionNode::Kind::Failed;
        out->errorNumber = e.Number();
        out->errorText = e.Description();
      }
      out->args.clear();
      return out;
    }
    for (NodePtr& a : out->args) a = Fold(*a, s, o);
    return out;
  }

  static void SetAggregateArgument(AggregateCall& call, NodePtr arg, std::shared_ptr<const ExpressionOrigin> o) {
    call.argument_ = std::move(arg);
    call.origin_ = std::move(o);
  }
  static const ExpressionNode* ArgumentOf(const AggregateCall& c) { return c.argument_.get(); }
  static const ExpressionOrigin& OriginOf(const AggregateCall& c) { return *c.origin_; }
  static const std::shared_ptr<const ExpressionNode>& Root(const Expression& e) { return e.root_; }
  static const ExpressionOrigin& Origin(const Expression& e) { return *e.origin_; }
  static Expression Make(NodePtr root, std::shared_ptr<const ExpressionOrigin> o) {
    Expression e;
    e.root_ = std::move(root);
    e.origin_ = std::move(o);
    return e;
  }

 private:
  [[noreturn]] void Fail(const Tok& found, const std::string& what) const {
    FailAt(found.pos, "esperado: " + what + ", encontrado " + Shown(found));
  }
  [[noreturn]] void FailAt(SourcePos pos, const std::string& message) const {
    RaiseTemplateError(origin_->file, pos, message);
  }

  // -- lexer --
  SourcePos Here() const { return {line_, col_}; }
  void Advance() {
    if (s_[i_] == '\n') {
      ++line_;
      col_ = 1;
      ++i_;
      return;
    }
    text::DecodeUtf8(s_, i_);
    ++col_;
  }

  void Lex() {
    while (true) {
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) Advance();
      const SourcePos pos = Here();
      if (i_ >= s_.size()) {
        toks_.push_back({T::End, "", pos});
        return;
      }
      const unsigned char c = s_[i_];
      if (std::isdigit(c)) {
        toks_.push_back(NumberTok(pos));
      } else if (c == '"') {
        toks_.push_back(TextTok(pos));
      } else if (c == '?') {
        Advance();
        if (i_ >= s_.size() || !WordStart(s_[i_])) FailAt(Here(), "esperado: o nome de um parâmetro depois de \"?\"");
        Tok t = WordTok(pos, false);
        t.kind = T::Param;
        toks_.push_back(t);
      } else if (WordStart(c)) {
        toks_.push_back(WordTok(pos, true));
      } else if (c == '<' || c == '>') {
        std::string op(1, static_cast<char>(c));
        Advance();
        if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) {
          op += s_[i_];
          Advance();
        }
        toks_.push_back({T::Op, op, pos});
      } else if (std::string_view("&+-*/(),=").find(static_cast<char>(c)) != std::string_view::npos) {
        Advance();
        toks_.push_back({T::Op, std::string(1, static_cast<char>(c)), pos});
      } else {
        std::string shown;
        size_t p = i_;
        text::AppendUtf8(shown, text::DecodeUtf8(s_, p));
        FailAt(pos, "esperado: um valor ou um operador (& + - * / = <> < <= > >= and or not), encontrado \"" + shown + "\"");
      }
    }
  }

  Tok NumberTok(SourcePos pos) {
    const size_t start = i_;
    auto digits = [&] {
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) Advance();
    };
    digits();
    if (i_ < s_.size() && s_[i_] == '.') {
      Advance();
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_])))
        FailAt(Here(), "esperado: um algarismo depois do ponto decimal");
      digits();
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      Advance();
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) Advance();
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_])))
        FailAt(Here(), "esperado: os algarismos do expoente");
      digits();
    }
    if (i_ < s_.size() && WordChar(s_[i_])) FailAt(Here(), "esperado: um operador depois do número");
    return {T::Number, std::string(s_.substr(start, i_ - start)), pos};
  }

  Tok TextTok(SourcePos pos) {
    Advance();
    std::string value;
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n')
        FailAt(Here(), "esperado: as aspas (\") que fecham o texto aberto na coluna " + std::to_string(pos.column));
      const char c = s_[i_];
      if (c == '"') {
        Advance();
        break;
      }
      if (c == '\\') {
        Advance();
        const char e = i_ < s_.size() ? s_[i_] : '\0';
        switch (e) {
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          default: FailAt(Here(), "esperado: \\\", \\\\, \\n ou \\t depois de \\");
        }
        Advance();
        continue;
      }
      const size_t start = i_;
      Advance();
      value.append(s_.substr(start, i_ - start));
    }
    return {T::Text, value, pos};
  }

  // A name, with one ".Column" after it when `dotted`.
  Tok WordTok(SourcePos pos, bool dotted) {
    const size_t start = i_;
    while (i_ < s_.size() && WordChar(s_[i_])) Advance();
    if (dotted && i_ + 1 < s_.size() && s_[i_] == '.' && WordStart(s_[i_ + 1])) {
      Advance();
      while (i_ < s_.size() && WordChar(s_[i_])) Advance();
    }
    return {T::Word, std::string(s_.substr(start, i_ - start)), pos};
  }

  // -- parser --
  const Tok& Peek() const { return toks_[k_]; }
  const Tok& Next() { return toks_[k_++]; }
  bool IsOp(const char* op) const { return Peek().kind == T::Op && Peek().text == op; }
  bool IsKeyword(const char* word) const {
    return Peek().kind == T::Word && text::EqualsIgnoreCase(Peek().text, word);
  }
  static bool Reserved(const std::string& w) {
    for (const char* k : {"if", "then", "else", "and", "or", "not", "mod", "true", "false", "null"})
      if (text::EqualsIgnoreCase(w, k)) return true;
    return false;
  }

  static std::shared_ptr<ExpressionNode> NewNode(ExpressionNode::Kind kind, SourcePos pos) {
    auto n = std::make_shared<ExpressionNode>();
    n->kind = kind;
    n->pos = pos;
    return n;
  }
  // Evaluation recurses through the levels: a limit keeps a pathological
  // expression from exhausting the stack.
  static constexpr int kMaxDepth = 400;

  NodePtr Join(ExpressionNode::Kind kind, Op op, SourcePos pos, std::vector<NodePtr> args) const {
    auto n = NewNode(kind, pos);
    n->op = op;
    for (const NodePtr& a : args) {
      n->pages = n->pages || a->pages;
      n->depth = std::max(n->depth, a->depth + 1);
    }
    if (n->depth > kMaxDepth) TooDeep(pos);
    n->args = std::move(args);
    return n;
  }

  [[noreturn]] void TooDeep(SourcePos pos) const {
    FailAt(pos, "esperado: uma expressão com menos de " + std::to_string(kMaxDepth) +
                    " níveis de operadores, parênteses e funções");
  }

  NodePtr ParseExpr() {
    // Parentheses, "if", "not" and signs nest by recursion here.
    if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
    NodePtr e = ParseExprAtLevel();
    --nesting_;
    return e;
  }
  NodePtr ParseNot() {
    if (IsKeyword("not")) {
      if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
      const SourcePos pos = Next().pos;
      NodePtr e = Join(ExpressionNode::Kind::Unary, Op::Not, pos, {ParseNot()});
      --nesting_;
      return e;
    }
    return ParseComparison();
  }

  NodePtr ParseExprAtLevel() {
    if (IsKeyword("if")) {
      const SourcePos pos = Next().pos;
      NodePtr c = ParseExpr();
      if (!IsKeyword("then")) Fail(Peek(), "\"then\" depois da condição de \"if\"");
      Next();
      NodePtr a = ParseExpr();
      if (!IsKeyword("else")) Fail(Peek(), "\"else\" depois do valor de \"then\"");
      Next();
      NodePtr b = ParseExpr();
      return Join(ExpressionNode::Kind::If, Op::Add, pos, {c, a, b});
    }
    return ParseOr();
  }
  NodePtr ParseOr() {
    NodePtr left = ParseAnd();
    while (IsKeyword("or")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::Or, Op::Add, pos, {left, ParseAnd()});
    }
    return left;
  }
  NodePtr ParseAnd() {
    NodePtr left = ParseNot();
    while (IsKeyword("and")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::And, Op::Add, pos, {left, ParseNot()});
    }
    return left;
  }
  NodePtr ParseComparison() {
    NodePtr left = ParseConcat();
    static const std::pair<const char*, Op> kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                      {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
    for (bool more = true; more;) {
      more = false;
      for (const auto& [text, op] : kOps)
        if (IsOp(text)) {
          const SourcePos pos = Next().pos;
          left = Join(ExpressionNode::Kind::Binary, op, pos, {left, ParseConcat()});
          more = true;
          break;
        }
    }
    return left;
  }
  NodePtr ParseConcat() {
    NodePtr left = ParseSum();
    while (IsOp("&")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::Binary, Op::Concat, pos, {left, ParseSum()});
    }
    return left;
  }
  NodePtr ParseSum() {
    NodePtr left = ParseProduct();
    while (IsOp("+") || IsOp("-")) {
      const Tok& t = Next();
      left = Join(ExpressionNode::Kind::Binary, t.text == "+" ? Op::Add : Op::Sub, t.pos, {left, ParseProduct()});
    }
    return left;
  }
  NodePtr ParseProduct() {
    NodePtr left = ParseUnary();
    while (IsOp("*") || IsOp("/") || IsKeyword("mod")) {
      const Tok& t = Next();
      const Op op = t.text == "*" ? Op::Mul : t.text == "/" ? Op::Div : Op::Mod;
      left = Join(ExpressionNode::Kind::Binary, op, t.pos, {left, ParseUnary()});
    }
    return left;
  }
  NodePtr ParseUnary() {
    if (IsOp("-") || IsOp("+")) {
      if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
      const Tok& sign = Next();
      NodePtr e = sign.text == "-" ? Join(ExpressionNode::Kind::Unary, Op::Neg, sign.pos, {ParseUnary()}) : ParseUnary();
      --nesting_;
      return e;
    }
    return ParsePrimary();
  }

  NodePtr Constant(Variant v, SourcePos pos) {
    auto n = NewNode(ExpressionNode::Kind::Constant, pos);
    n->value = std::move(v);
    return n;
  }

  NodePtr ParsePrimary() {
    // A condition inside a larger expression: its "else" runs to the end.
    if (IsKeyword("if")) return ParseExpr();
    const Tok& t = Peek();
    using K = ExpressionNode::Kind;
    switch (t.kind) {
      case T::Number: {
        Next();
        double d = 0;
        const auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (ec != std::errc() || !std::isfinite(d))
          FailAt(t.pos, "esperado: um número que caiba num double, encontrado " + t.text);
        (void)ptr;
        const bool whole = t.text.find_first_of(".eE") == std::string::npos;
        if (whole && d <= std::numeric_limits<int32_t>::max()) return Constant(static_cast<int32_t>(d), t.pos);
        return Constant(d, t.pos);
      }
      case T::Text: Next(); return Constant(t.text, t.pos);
      case T::Param: {
        Next();
        auto n = NewNode(K::Parameter, t.pos);
        n->name = t.text;
        Reference(ExpressionReference::Kind::Parameter, t.pos).parameter = t.text;
        return n;
      }
      case T::Op:
        if (t.text == "(") {
          Next();
          NodePtr inner = ParseExpr();
          if (!IsOp(")")) Fail(Peek(), "\")\" a fechar o \"(\" da coluna " + std::to_string(t.pos.column));
          Next();
          return inner;
        }
        break;
      case T::Word: return ParseName();
      case T::End: break;
    }
    Fail(t, "um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\")");
  }

  ExpressionReference& Reference(ExpressionReference::Kind kind, SourcePos pos) {
    origin_->references.push_back({kind, {}, {}, pos});
    return origin_->references.back();
  }

  NodePtr ParseName() {
    const Tok t = Next();
    using K = ExpressionNode::Kind;
    const auto dot = t.text.find('.');
    if (dot != std::string::npos) {
      auto n = NewNode(K::Column, t.pos);
      n->column = {t.text.substr(0, dot), t.text.substr(dot + 1)};
      Reference(ExpressionReference::Kind::Column, t.pos).column = n->column;
      return n;
    }
    const std::string& w = t.text;
    if (text::EqualsIgnoreCase(w, "true") || text::EqualsIgnoreCase(w, "false"))
      return Constant(text::EqualsIgnoreCase(w, "true"), t.pos);
    if (text::EqualsIgnoreCase(w, "null")) return Constant(Null{}, t.pos);
    static const std::pair<const char*, K> kSpecial[] = {
        {"PageNumber", K::PageNumber}, {"TotalPages", K::TotalPages}, {"PrintDate", K::PrintDate}};
    for (const auto& [name, kind] : kSpecial)
      if (text::EqualsIgnoreCase(w, name)) {
        auto n = NewNode(kind, t.pos);
        n->pages = kind != K::PrintDate;
        Reference(kind == K::PageNumber   ? ExpressionReference::Kind::PageNumber
                  : kind == K::TotalPages ? ExpressionReference::Kind::TotalPages
                                          : ExpressionReference::Kind::PrintDate,
                  t.pos);
        return n;
      }
    if (Reserved(w)) Fail(t, "um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\")");
    if (!IsOp("("))
      Fail(t, "uma coluna \"Tabela.Coluna\", um parâmetro \"?Nome\", uma função seguida de \"(\", "
              "PageNumber, TotalPages ou PrintDate");
    const SourcePos open = Next().pos;
    std::vector<NodePtr> args;
    std::vector<SourcePos> argPos;
    if (!IsOp(")")) {
      while (true) {
        argPos.push_back(Peek().pos);
        args.push_back(ParseExpr());
        if (IsOp(",")) {
          Next();
          continue;
        }
        break;
      }
    }
    if (!IsOp(")")) Fail(Peek(), "\",\" ou \")\" a fechar o \"(\" da coluna " + std::to_string(open.column));
    Next();
    return Call(t, std::move(args), argPos);
  }

  static std::string Count(int n) { return std::to_string(n) + (n == 1 ? " argumento" : " argumentos"); }

  NodePtr Call(const Tok& name, std::vector<NodePtr> args, const std::vector<SourcePos>& argPos) {
    using K = ExpressionNode::Kind;
    const int given = static_cast<int>(args.size());
    for (const AggregateName& a : kAggregates) {
      std::string canonical = a.name;
      bool running = false;
      if (text::EqualsIgnoreCase(name.text, std::string("Running") + a.name)) {
        running = true;
        canonical = std::string("Running") + a.name;
      } else if (!text::EqualsIgnoreCase(name.text, a.name)) {
        continue;
      }
      const int min = a.kind == AggregateKind::Count ? 0 : 1;
      if (given < min || given > 2)
        FailAt(name.pos, "esperado: " + (min == 0 ? std::string("até 2 argumentos") : "1 ou 2 argumentos") + " em \"" +
                             canonical + "\", encontrado " + std::to_string(given));
      auto n = NewNode(K::Aggregate, name.pos);
      n->name = canonical;
      AggregateCall& call = n->aggregate;
      call.kind = a.kind;
      call.running = running;
      call.pos = name.pos;
      if (given >= 1) {
        if (ContainsAggregate(*args[0]))
          FailAt(argPos[0], "esperado: um valor de cada linha em \"" + canonical + "\", encontrado outro total");
        if (args[0]->pages)
          FailAt(argPos[0], "esperado: um valor de cada linha em \"" + canonical + "\", encontrado PageNumber ou TotalPages");
      }
      if (given == 2) {
        if (args[1]->kind != K::Constant || !args[1]->value.IsString())
          FailAt(argPos[1], "esperado: o nível do total entre aspas (\"report\", \"page\" ou o nome de um grupo)");
        call.over = args[1]->value.AsString();
      }
      call.key_ = canonical + "(" + (given >= 1 ? Canonical(*args[0]) : "") +
                  (given == 2 ? ", " + Canonical(*args[1]) : "") + ")";
      SetAggregateArgument(call, given >= 1 ? args[0] : nullptr, origin_);
      return n;
    }
    const FunctionDef* f = FindFunction(name.text);
    if (!f) FailAt(name.pos, "esperado: uma função conhecida, encontrado \"" + name.text + "\"");
    if (given < f->minArgs || given > f->maxArgs) {
      const std::string want = f->minArgs == f->maxArgs ? Count(f->minArgs)
                               : f->maxArgs == f->minArgs + 1
                                   ? std::to_string(f->minArgs) + " ou " + Count(f->maxArgs)
                                   : "de " + std::to_string(f->minArgs) + " a " + Count(f->maxArgs);
      FailAt(name.pos, "esperado: " + want + " em \"" + f->name + "\", encontrado " + std::to_string(given));
    }
    auto n = std::const_pointer_cast<ExpressionNode>(Join(K::Call, Op::Add, name.pos, std::move(args)));
    n->function = f;
    n->name = f->name;
    return n;
  }

  static bool ContainsAggregate(const ExpressionNode& n) {
    if (n.kind == ExpressionNode::Kind::Aggregate) return true;
    for (const NodePtr& a : n.args)
      if (ContainsAggregate(*a)) return true;
    return false;
  }

 public:
  // The expression as a text that equal expressions share.
  static std::string Canonical(const ExpressionNode& n) {
    using K = ExpressionNode::Kind;
    switch (n.kind) {
      case K::Constant:
        if (n.value.IsString()) return "\"" + text::Replace(text::Replace(n.value.AsString(), "\\", "\\\\"), "\"", "\\\"") + "\"";
        if (n.value.IsNull()) return "null";
        if (n.value.Type() == VarType::Boolean) return n.value.AsBool() ? "true" : "false";
        if (n.value.Type() == VarType::Date) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "Date#%.17g", n.value.AsDate().serial);
          return buf;
        }
        {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.17g", Num(n.value));
          return buf;
        }
      case K::Failed: return "<erro>";
      case K::Column: return text::UCase(n.column.Text());
      case K::Parameter: return "?" + text::UCase(n.name);
      case K::PageNumber: return "PageNumber";
      case K::TotalPages: return "TotalPages";
      case K::PrintDate: return "PrintDate";
      case K::Unary: return std::string(n.op == Op::Not ? "not " : "-") + "(" + Canonical(*n.args[0]) + ")";
      case K::Binary: {
        static const char* kNames[] = {"+", "-", "*", "/", "mod", "&", "=", "<>", "<", "<=", ">", ">="};
        return "(" + Canonical(*n.args[0]) + " " + kNames[static_cast<int>(n.op)] + " " + Canonical(*n.args[1]) + ")";
      }
      case K::And:
      case K::Or:
        return "(" + Canonical(*n.args[0]) + (n.kind == K::And ? " and " : " or ") + Canonical(*n.args[1]) + ")";
      case K::If:
        return "(if " + Canonical(*n.args[0]) + " then " + Canonical(*n.args[1]) + " else " + Canonical(*n.args[2]) + ")";
      case K::Call: {
        std::string s = n.name + "(";
        for (size_t i = 0; i < n.args.size(); ++i) s += (i ? ", " : "") + Canonical(*n.args[i]);
        return s + ")";
      }
      case K::Aggregate: return n.aggregate.Key();
    }
    return {};
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  int line_, col_;
  std::vector<Tok> toks_;
  size_t k_ = 0;
  int nesting_ = 0;
  std::shared_ptr<ExpressionOrigin> origin_;
};

// ---- AggregateCall, ExpressionScope, Expression ----

std::string AggregateCall::Name() const {
  static const char* kNames[] = {"Sum", "Count", "Average", "Minimum", "Maximum"};
  return std::string(running ? "Running" : "") + kNames[static_cast<int>(kind)];
}

Variant AggregateCall::Value(const ExpressionScope& row) const {
  if (!argument_) return 1;
  return Eval(*argument_, row, *origin_);
}

Variant ExpressionScope::Aggregate(const AggregateCall& call) const {
  Fail(::tarvonel::err::kInvalidCall, "o total " + call.Key() + " não tem valor neste relatório");
}

Expression Expression::Parse(std::string_view text, const std::string& file, SourcePos pos) {
  return ExpressionParser(text, file, pos).Run();
}

Variant Expression::Evaluate(const ExpressionScope& scope) const { return Eval(*root_, scope, *origin_); }

bool Expression::Holds(const ExpressionScope& scope) const {
  const Variant v = Evaluate(scope);
  try {
    return Truth(v) == 1;
  } catch (const Problem& p) {
    RaiseAt(*origin_, origin_->pos, p.number, "a condição deve ser verdadeira ou falsa, encontrado " + TypeName(v));
  }
}

Expression Expression::Bind(const ExpressionScope& scope) const {
  return ExpressionParser::Make(ExpressionParser::Fold(*root_, scope, *origin_), origin_);
}

bool Expression::DependsOnPages() const { return root_->pages; }

const std::vector<ExpressionReference>& Expression::References() const { return origin_->references; }

namespace {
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
