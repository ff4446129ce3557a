// A shared, ordered record of the calls made on test doubles, so a test can
// assert which calls happened, with which arguments, in which order.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarvonel::testing {

class CallLog {
 public:
  void Add(std::string call) { calls_.push_back(std::move(call)); }
  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // Calls that start with `prefix`, in order.
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // Calls that start with any of `prefixes`, in order.
  std::vector<std::string> Only(std::initializer_list<std::string> prefixes) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
      for (const auto& prefix : prefixes)
        if (c.rfind(prefix, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }
  // What follows `prefix` in the calls that start with it, in order.
  std::vector<std::string> After(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : Starting(prefix)) out.push_back(c.substr(prefix.size()));
    return out;
  }
  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
  }
  bool Has(const std::string& call) const { return Count(call) > 0; }

 private:
  std::vector<std::string> calls_;
};

}  // namespace tarvonel::testing
