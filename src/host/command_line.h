// A small command-line reader: a subcommand, positional arguments and
// "--name value" options (repeatable), with "--name=value" accepted too.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/failure.h"

namespace tarvonel::host {

// A usage error: one clear line for the user.
struct UsageError : HostFailure {
  explicit UsageError(const std::string& message) : HostFailure(Outcome::kUsage, message) {}
};

class CommandLine {
 public:
  // `flags` take no value; every other option takes one.
  CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
              const std::set<std::string>& flags);

  const std::vector<std::string>& Positional() const { return positional_; }
  std::optional<std::string> Get(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& fallback) const;
  std::vector<std::string> GetAll(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::vector<std::string> positional_;
  std::multimap<std::string, std::string> options_;
};

}  // namespace tarvonel::host
