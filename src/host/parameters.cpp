/*
 * Opens a report template through the platform's object factory, reads its parameter fields into
 * ParameterInfo records, and then either lays them out as a table or checks the values a user
 * typed against them. ReadParameters orders the fields by prompt with the job's own sorter.
 * ValuesForTemplate expects values in that same order and passes each one through CheckedValue.
 * Every failure is thrown as a HostFailure or UsageError that carries its outcome kind.
 */
#include "host/parameters.h"

#include <sstream>

#include "engine/template/template_loader.h"
#include "core/class_registry.h"
#include "core/convert.h"
#include "core/date.h"
#include "core/error.h"
#include "core/text.h"
#include "host/command_line.h"
#include "host/language.h"
#include "platform/report_runtime.h"
#include "report/crystal_report_sort.h"
#include "report/split_text.h"

namespace tarvonel::host {

std::vector<ParameterInfo> ReadParameters(Platform& platform, const std::string& templatePath) {
  std::shared_ptr<CrReport> report;
  try {
    auto application =
        std::dynamic_pointer_cast<CrApplication>(Need(platform.factory).CreateObject(kCrystalApplication10));
    // A factory result that is not a CrApplication is raised as an Error, so the catch below turns
    // it into a kNotFound failure, like a template that cannot be read.
    if (application == nullptr) Raise(err::kCannotCreateObject, "tarvonel");
    report = application->OpenReport(templatePath);
  } catch (const Error& e) {
    // A typo in the template is told from a template that cannot be read.
    const Outcome kind = e.Number() == engine::err::kInvalidTemplate ? Outcome::kTemplate : Outcome::kNotFound;
    // In English the engine's description goes on its own line; in Portuguese it follows a colon
    // on the same line.
    throw HostFailure(kind, Tr("não foi possível abrir o mapa ", "cannot open the template ") + templatePath +
                                (English() ? "\n" : ": ") + e.Description());
  }
  auto fields = report->ParameterFields();
  const int32_t count = fields->Count();
  // Both vectors are indexed from 1, and slot 0 stays unused, so k matches the field collection's
  // Item numbering; order[k] is then read as the field number of the k-th parameter.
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
    // The listed prompt is text::Mid(prompt, 3), while the sort above used each full prompt.
    p.prompt = text::Mid(field->Prompt(), 3);
    p.name = field->ParameterFieldName();
    p.valueType = field->ValueType();
    p.multiple = field->EnableMultipleValues();
    for (int16_t d = 1; d <= field->NumberOfDefaultValues(); ++d) {
      const Variant v = field->GetNthDefaultValue(d);
      // Boolean defaults use the job's words "Verdadeiro"/"Falso" in either language, the same
      // spelling BooleanWord returns; any other default goes through CStr with the platform's
      // regional settings.
      p.defaults.push_back(v.Type() == VarType::Boolean ? (v.AsBool() ? "Verdadeiro" : "Falso") : CStr(v, regional));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Names a type in the user's language; an unknown code is shown with its number.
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

// Gives the same types as fixed keys that do not depend on the language; an unknown code 99
// becomes "type-99".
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
  // The header row takes part in the width pass, so a column is never narrower than its title.
  rows.push_back({"#", Tr("pedido", "prompt"), Tr("nome", "name"), Tr("tipo", "type"),
                  Tr("vários", "multiple"), Tr("por omissão", "defaults")});
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ParameterInfo& p = parameters[i];
    std::string defaults;
    // Default values are joined with "|", the same separator used for multi-value input.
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
      // Each cell except the last is padded to its column's width plus two spaces; for a "#"
      // column of width 2, the cell "1" gets 3 spaces. RTrim then removes the trailing blanks that
      // empty last cells leave.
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
  // Surrounding spaces and letter case are ignored, so " SIM " gives "Verdadeiro"; a word outside
  // the table gives nullopt.
  const std::string word = text::LCase(text::Trim(typed));
  for (const auto& [w, value] : kWords)
    if (word == w) return std::string(value ? "Verdadeiro" : "Falso");
  return std::nullopt;
}

namespace {

// One value as the job will read it: a date or a number it can convert, a
// Boolean word in the job's own spelling; anything else as given.
std::string CheckedValue(const ParameterInfo& p, const std::string& value, const Regional& regional) {
  const int16_t type = p.valueType;
  const std::string shown = "'" + value + "'";
  if (type == crvalue::kDate || type == crvalue::kDateTime) {
    try {
      // The date is only tested for conversion and is returned as typed, not reformatted; the
      // example in the error uses the regional date format.
      CDate(Variant(value), regional);
    } catch (const Error&) {
      const std::string example = regional.FormatDate(MakeDate(2024, 3, 31));
      throw UsageError(Tr("data inválida " + shown + " para " + p.prompt + " (por exemplo " + example + ")",
                          "invalid date " + shown + " for " + p.prompt + " (for example " + example + ")"));
    }
    return value;
  }
  // A blank number is not checked and passes as given.
  if ((type == crvalue::kNumber || type == crvalue::kCurrency) && !text::Trim(value).empty()) {
    try {
      CDbl(Variant(value), regional);
    } catch (const Error&) {
      const std::string example = regional.FormatNumber(1234.5);
      throw UsageError(Tr("número inválido " + shown + " para " + p.prompt + " (por exemplo " + example + ")",
                          "invalid number " + shown + " for " + p.prompt + " (for example " + example + ")"));
    }
    return value;
  }
  // Text, time and unknown types are passed through unchecked.
  if (type != crvalue::kBoolean) return value;
  const auto word = BooleanWord(value);
  if (!word)
    throw UsageError(Tr("valor lógico inválido " + shown + " para " + p.prompt +
                            " (Verdadeiro/Falso, Sim/Não, True/False ou 1/0)",
                        "invalid Boolean " + shown + " for " + p.prompt +
                            " (Verdadeiro/Falso, Sim/Não, True/False or 1/0)"));
  return *word;
}

}  // namespace

std::vector<std::string> ValuesForTemplate(const std::vector<ParameterInfo>& parameters,
                                           std::vector<std::string> values, const std::string& templatePath,
                                           const Regional& regional) {
  // Counts must match exactly: a template with 3 parameters and 2 values given fails here and
  // points the user to the params command.
  if (values.size() != parameters.size())
    throw UsageError(Tr("o mapa tem " + std::to_string(parameters.size()) + " parâmetros e foram dados " +
                            std::to_string(values.size()) + " valores (ver 'tarvonel params " + templatePath + "')",
                        "the template has " + std::to_string(parameters.size()) + " parameters and " +
                            std::to_string(values.size()) + " values were given (see 'tarvonel params " +
                            templatePath + "')"));
  for (size_t i = 0; i < values.size(); ++i) {
    // The job splits a multi-value parameter's text at "|" and converts each
    // value by the type; each is checked here, so that none fails the run
    // half-way, as if the output had failed.
    std::vector<std::string> pieces;
    // An empty multi-value text gives no pieces, so it stays empty and nothing is checked; a
    // single-value parameter is always checked, even when it is empty.
    if (parameters[i].multiple) {
      if (!values[i].empty()) pieces = SplitText(values[i], "|");
    } else {
      pieces.push_back(values[i]);
    }
    for (std::string& piece : pieces) piece = CheckedValue(parameters[i], piece, regional);
    if (parameters[i].multiple) {
      std::string joined;
      for (size_t k = 0; k < pieces.size(); ++k) joined += (k ? "|" : "") + pieces[k];
      // The normalized pieces are joined again, so a Boolean "sim|0" becomes "Verdadeiro|Falso".
      values[i] = joined;
    } else {
      // Exactly one piece exists on this branch.
      values[i] = pieces.front();
    }
  }
  return values;
}

}  // namespace tarvonel::host
