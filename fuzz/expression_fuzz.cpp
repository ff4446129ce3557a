// Template expressions: any text parses or raises the template error; what
// parses is evaluated against one fixed row of mixed values (huge and tiny
// numbers, dates, Null, Booleans, texts with accents), a few parameters and a
// page, under Portuguese or month-first formats. Evaluation gives a finite
// number, a date in the calendar or another value, or raises an error that
// names the expression; the value bound ahead of the pages is the same.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "engine/expr/expression.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::engine;
using namespace tarvonel::fuzz;

namespace {

class Row : public ExpressionScope {
 public:
  Row(bool monthFirst, int32_t page) : page_(page) {
    formats_ = Regional::Portuguese();
    if (monthFirst) {
      formats_.decimalSeparator = ".";
      formats_.thousandsSeparator = ",";
      formats_.dateOrder = DateOrder::MonthDayYear;
      formats_.dateSeparator = "/";
    }
    Array list(1, 3);
    list[1] = "C0001";
    list[2] = 2.5;
    list[3] = Null{};
    params_ = {{"CLIENTE", "C0042"}, {"LISTA", list}, {"DATA", MakeDate(2024, 2, 29)}, {"VALOR", 1e300},
               {"VAZIO", Null{}}};
  }
  const Regional& Formats() const override { return formats_; }
  Variant Column(const ColumnRef& c) const override {
    static const std::map<std::string, Variant> columns = {
        {"T.TEXTO", "  Maria João Magalhães "},
        {"T.NUM", 1234.5},
        {"T.INT", int32_t{2147483647}},
        {"T.CURTO", int16_t{-32768}},
        {"T.GRANDE", 1e307},
        {"T.NEG", -123456789012345678.0},
        {"T.MIN", 4.9e-324},
        {"T.DATA", MakeDate(2024, 5, 17, 10, 30, 0)},
        {"T.ANTIGA", MakeDate(100, 1, 1)},
        {"T.FIM", MakeDate(9999, 12, 31)},
        {"T.NULO", Null{}},
        {"T.BOOL", true},
        {"T.VAZIO", ""},
        {"T.ZERO", int32_t{0}},
    };
    const auto it = columns.find(text::UCase(c.Text()));
    return it == columns.end() ? Variant(Null{}) : it->second;
  }
  Variant Parameter(const std::string& name) const override {
    const auto it = params_.find(text::UCase(name));
    return it == params_.end() ? Variant(Null{}) : it->second;
  }
  int32_t PageNumber() const override { return page_; }
  int32_t TotalPages() const override { return page_ + 3; }
  Date PrintDate() const override { return MakeDate(2024, 5, 17); }
  // A total is its row's value, doubled when it is a number.
  Variant Aggregate(const AggregateCall& call) const override {
    const Variant v = call.Value(*this);
    if (v.Type() == VarType::Double) return v.AsDouble() * 2;
    return v;
  }

 private:
  Regional formats_;
  std::map<std::string, Variant> params_;
  int32_t page_;
};

// The outcome of one evaluation, to compare two of them.
struct Outcome {
  bool failed = false;
  int32_t number = 0;
  Variant value;
};

Outcome Evaluated(const Expression& e, const ExpressionScope& scope) {
  Outcome o;
  try {
    o.value = e.Evaluate(scope);
  } catch (const Error& err) {
    o.failed = true;
    o.number = err.Number();
    Check(err.Description().rfind("Erro na expressão \"", 0) == 0, "an error names the expression", err.Description());
  }
  return o;
}

// `utf8`: whether the expression's text is UTF-8, as a template's always is
// (the loader refuses any other); from other bytes any text may come.
void CheckValue(const Variant& v, bool utf8) {
  switch (v.Type()) {
    case VarType::Double:
      Check(std::isfinite(v.AsDouble()), "a number is finite");
      break;
    case VarType::Date:
      Check(IsDateInRange(v.AsDate().serial), "a date lies in the calendar", std::to_string(v.AsDate().serial));
      break;
    case VarType::String:
      if (utf8) Check(text::IsValidUtf8(v.AsString()), "a text is UTF-8", Shown(v.AsString()));
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t control = in.Byte();
  const std::string text = in.Rest();

  Expression e;
  try {
    e = Expression::Parse(text, "fuzz.rpt", {3, 10});
  } catch (const Error& err) {
    Check(err.Number() == engine::err::kInvalidTemplate, "a malformed expression is a template error", err.Description());
    Check(err.Description().rfind("Modelo inválido fuzz.rpt, linha ", 0) == 0, "the error says where",
          err.Description());
    return 0;
  }

  const Row row(control & 1, 1 + (control >> 1) % 4);
  const Outcome now = Evaluated(e, row);
  if (!now.failed) CheckValue(now.value, text::IsValidUtf8(text));

  // Bound ahead of the pages, then finished: the same value or the same error.
  Outcome later;
  try {
    later = Evaluated(e.Bind(row), row);
  } catch (const Error& err) {
    Broken("binding raises nothing", err.Description());
  }
  Check(now.failed == later.failed && now.number == later.number, "bound ahead, the same error",
        std::to_string(now.number) + " " + std::to_string(later.number));
  if (!now.failed)
    Check(now.value.Type() == later.value.Type() && now.value == later.value, "bound ahead, the same value");

  // As a condition: it holds when the value is True or a non-zero number.
  if (!now.failed) {
    const VarType type = now.value.Type();
    try {
      const bool holds = e.Holds(row);
      if (type == VarType::Boolean) Check(holds == now.value.AsBool(), "a Boolean holds as it is");
      if (type == VarType::Null || type == VarType::Empty) Check(!holds, "Null does not hold");
    } catch (const Error& err) {
      Check(type != VarType::Boolean && type != VarType::Null && type != VarType::Integer &&
                type != VarType::Long && type != VarType::Double,
            "only a value that is no condition fails as one", err.Description());
    }
  }
  return 0;
}
