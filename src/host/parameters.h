// A template's parameters as the host shows and checks them: in the order
// the report job gives them their values (ascending prompt text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/regional.h"
#include "platform/platform.h"

namespace tarvonel::host {

struct ParameterInfo {
  std::string prompt;  // without its two-character ordering key
  std::string name;
  int16_t valueType = 0;
  bool multiple = false;
  std::vector<std::string> defaults;
};

// Opens the template through the report runtime and reads its parameters,
// in prompt order. Raises a host failure when the template cannot be read.
std::vector<ParameterInfo> ReadParameters(Platform& platform, const std::string& templatePath);

// The value types' names in the user's language.
std::string TypeName(int16_t valueType);
// The value types' names for scripts: "number", "currency", "boolean", "date",
// "time", "datetime", "string", or "type-N".
std::string TypeKey(int16_t valueType);

// One aligned table: number, prompt, name, type, several values, defaults.
std::string DescribeParameters(const std::vector<ParameterInfo>& parameters);

// The runtime's form of a Boolean typed by a user ("Verdadeiro" or "Falso"),
// from Verdadeiro/Falso, Sim/Não, True/False or 1/0 in any letter case;
// nothing for any other text.
std::optional<std::string> BooleanWord(const std::string& typed);

// The --param values checked against the parameters: as many as there are,
// Booleans in the runtime's form, dates and numbers that the job reads with
// `regional`. Raises a usage error naming the parameter and the value.
std::vector<std::string> ValuesForTemplate(const std::vector<ParameterInfo>& parameters,
                                           std::vector<std::string> values, const std::string& templatePath,
                                           const Regional& regional);

}  // namespace tarvonel::host
