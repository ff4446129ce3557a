#include "host/parameters.h"

#include <sstream>

#include "core/class_registry.h"
#include "core/convert.h"
#include "core/date.h"
#include "core/error.h"
#include "core/text.h"
#include "host/command_line.h"
#include "host/language.h"
#include "platform/report_runtime.h"
#include "report/crystal_report_sort.h"

namespace tarvonel::host {

std::vector<ParameterInfo> ReadParameters(Platform& platform, const std::string& templatePath) {
  std::shared_ptr<CrReport> report;
  try {
    auto application =
        std::dynamic_pointer_cast<CrApplication>(Need(platform.factory).CreateObject(kCrystalApplication10));
    if (application == nullptr) Raise(err::kCannotCreateObject, "tarvonel");
    report = application->OpenReport(templatePath);
  } catch (const Error& e) {
    throw HostFailure(Outcome::kNotFound, Tr("não foi possível abrir o mapa ", "cannot open the template ") +
                                              templatePath + (English() ? "\n" : ": ") + e.Description());
  }
  auto fields = report->ParameterFields();
  const int32_t count = fields->Count();
  std::vector<std::string> prompts(static_cast<size_t>(count) + 1);
  std::vector<int32_t> order(static_cast<size_t>(count) + 1);
  for (int32_t k = 1; k <= count; ++k) prompts[static_cast<size_t>(k)] = fields->Item(k)->Prompt();
  // The job's own sorter, so the order is the job's.
  CrystalReportSort().OrdenaTextos(prompts, order);

  std::vector<ParameterInfo> out;
  const Regional& regional = Need(platform.regional);
  for (int32_t k = 1; k <= count; ++k) {
    auto field = fields->Item(order[static_cast<size_t>(k)]);
    ParameterInfo p;
    p.prompt = text::Mid(field->Prompt(), 3);
    p.name = field->ParameterFieldName();
    p.valueType = field->ValueType();
    p.multiple = field->EnableMultipleValues();
    for (int16_t d = 1; d <= field->NumberOfDefaultValues(); ++d) {
      const Variant v = field->GetNthDefaultValue(d);
      p.defaults.push_back(v.Type() == VarType::Boolean ? (v.AsBool() ? "Verdadeiro" : "Falso") : CStr(v, regional));
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string TypeName(int16_t valueType) {
  switch (valueType) {
    case crvalue::kNumber: return Tr("número", "number");
    case crvalue::kCurrency: return Tr("moeda", "currency");
    case crvalue::kBoolean: return Tr("lógico", "Boolean");
    case crvalue::kDate: return Tr("data", "date");
    case crvalue::kTime: return Tr("hora", "time");
    case crvalue::kDateTime: return Tr("data e hora", "date and time");
    case crvalue::kString: return Tr("texto", "text");
    default: return Tr("tipo ", "type ") + std::to_string(valueType);
  }
}

std::string TypeKey(int16_t valueType) {
  switch (valueType) {
    case crvalue::kNumber: return "number";
    case crvalue::kCurrency: return "currency";
    case crvalue::kBoolean: return "boolean";
    case crvalue::kDate: return "date";
    case crvalue::kTime: return "time";
    case crvalue::kDateTime: return "datetime";
    case crvalue::kString: return "string";
    default: return "type-" + std::to_string(valueType);
  }
}

std::string DescribeParameters(const std::vector<ParameterInfo>& parameters) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"#", Tr("pedido", "prompt"), Tr("nome", "name"), Tr("tipo", "type"),
                  Tr("vários", "multiple"), Tr("por omissão", "defaults")});
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ParameterInfo& p = parameters[i];
    std::string defaults;
    for (const std::string& d : p.defaults) defaults += (defaults.empty() ? "" : "|") + d;
    rows.push_back({std::to_string(i + 1), p.prompt, p.name, TypeName(p.valueType),
                    p.multiple ? Tr("sim", "yes") : Tr("não", "no"), defaults});
  }
  std::vector<size_t> width(rows[0].size(), 0);
  for (const auto& r : rows)
    for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], text::Len(r[c]));
  std::ostringstream out;
  for (const auto& r : rows) {
    std::string line;
    for (size_t c = 0; c < r.size(); ++c) {
      line += r[c];
      if (c + 1 < r.size()) line += std::string(width[c] - text::Len(r[c]) + 2, ' ');
    }
    out << text::RTrim(line) << "\n";
  }
  return out.str();
}

std::optional<std::string> BooleanWord(const std::string& typed) {
  static const std::pair<const char*, bool> kWords[] = {
      {"verdadeiro", true}, {"falso", false}, {"sim", true},  {"não", false},
      {"nao", false},       {"true", true},   {"false", false}, {"1", true}, {"0", false},
  };
  const std::string word = text::LCase(text::Trim(typed));
  for (const auto& [w, value] : kWords)
    if (word == w) return std::string(value ? "Verdadeiro" : "Falso");
  return std::nullopt;
}

std::vector<std::string> ValuesForTemplate(const std::vector<ParameterInfo>& parameters,
                                           std::vector<std::string> values, const std::string& templatePath,
                                           const Regional& regional) {
  if (values.size() != parameters.size())
    throw UsageError(Tr("o mapa tem " + std::to_string(parameters.size()) + " parâmetros e foram dados " +
                            std::to_string(values.size()) + " valores (ver 'tarvonel params " + templatePath + "')",
                        "the template has " + std::to_string(parameters.size()) + " parameters and " +
                            std::to_string(values.size()) + " values were given (see 'tarvonel params " +
                            templatePath + "')"));
  for (size_t i = 0; i < values.size(); ++i) {
    const int16_t type = parameters[i].valueType;
    // The job converts these as it assigns them; a value it cannot read
    // would fail the run half-way, as if the output had failed.
    if (type == crvalue::kDate || type == crvalue::kDateTime) {
      try {
        CDate(Variant(values[i]), regional);
      } catch (const Error&) {
        const std::string example = regional.FormatDate(MakeDate(2024, 3, 31));
        throw UsageError(Tr("data inválida '" + values[i] + "' para " + parameters[i].prompt + " (por exemplo " +
                                example + ")",
                            "invalid date '" + values[i] + "' for " + parameters[i].prompt + " (for example " +
                                example + ")"));
      }
      continue;
    }
    if (type == crvalue::kNumber && !text::Trim(values[i]).empty()) {
      try {
        CDbl(Variant(values[i]), regional);
      } catch (const Error&) {
        const std::string example = regional.FormatNumber(1234.5);
        throw UsageError(Tr("número inválido '" + values[i] + "' para " + parameters[i].prompt + " (por exemplo " +
                                example + ")",
                            "invalid number '" + values[i] + "' for " + parameters[i].prompt + " (for example " +
                                example + ")"));
      }
      continue;
    }
    if (type != crvalue::kBoolean) continue;
    const auto word = BooleanWord(values[i]);
    if (!word)
      throw UsageError(Tr("valor lógico inválido '" + values[i] + "' para " + parameters[i].prompt +
                              " (Verdadeiro/Falso, Sim/Não, True/False ou 1/0)",
                          "invalid Boolean '" + values[i] + "' for " + parameters[i].prompt +
                              " (Verdadeiro/Falso, Sim/Não, True/False or 1/0)"));
    values[i] = *word;
  }
  return values;
}

}  // namespace tarvonel::host
