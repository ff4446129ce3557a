/*
 * Splits arguments into positional ones and known options, keeping repeated options in a multimap
 * in the order given. Get returns the last value for a name, GetAll returns every value, and Has
 * tells whether the option appeared at all. Unknown options, a value given to a flag, and a
 * missing value all raise a UsageError.
 */
#include "host/command_line.h"

#include "host/language.h"

namespace tarvonel::host {

CommandLine::CommandLine(const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flags) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything shorter than three characters or not starting with "--" is positional, including
    // "--" itself and a lone "-".
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      positional_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> value;
    // Only the first '=' splits, so "--set=a=b" gives name "set" and value "a=b".
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (flags.count(name)) {
      if (value) throw UsageError(Tr("a opção --" + name + " não leva valor", "option --" + name + " takes no value"));
      // A flag is stored with an empty value, so Has finds it.
      options_.emplace(name, "");
    } else if (valueOptions.count(name)) {
      if (!value) {
        if (i + 1 >= args.size()) throw UsageError(Tr("a opção --" + name + " precisa de um valor", "option --" + name + " needs a value"));
        // Without '=', the next argument is taken as the value even when it starts with "--".
        value = args[++i];
      }
      options_.emplace(name, *value);
    } else {
      throw UsageError(Tr("opção desconhecida --" + name, "unknown option --" + name));
    }
  }
}

std::optional<std::string> CommandLine::Get(const std::string& name) const {
  auto range = options_.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  return std::prev(range.second)->second;  // the last one given wins
}

std::string CommandLine::Get(const std::string& name, const std::string& fallback) const {
  return Get(name).value_or(fallback);
}

std::vector<std::string> CommandLine::GetAll(const std::string& name) const {
  std::vector<std::string> out;
  auto range = options_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

bool CommandLine::Has(const std::string& name) const { return options_.count(name) > 0; }

}  // namespace tarvonel::host
