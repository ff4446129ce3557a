// A shared, ordered record of the calls made on test doubles, so a test can
// assert which calls happened, with which arguments, in which order.
#pragma once

#include <algorithm>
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
  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
  }
  bool Has(const std::string& call) const { return Count(call) > 0; }

 private:
  std::vector<std::string> calls_;
};

}  // namespace tarvonel::testing
