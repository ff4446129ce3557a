// One JSON object per line, for scripts (--json): what a command produced or
// listed, with keys that stay the same from one version to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvonel::host {

// A text as a JSON string, quotes included. Text is UTF-8 and passes as it
// is; quotes, backslashes and control characters are escaped, and a byte that
// is not UTF-8 becomes U+FFFD, so the line always parses.
std::string JsonString(const std::string& text);

class JsonObject {
 public:
  JsonObject& Add(const std::string& key, const std::string& value);
  JsonObject& Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
  JsonObject& Add(const std::string& key, int64_t value);
  JsonObject& Add(const std::string& key, int value) { return Add(key, static_cast<int64_t>(value)); }
  JsonObject& Add(const std::string& key, size_t value) { return Add(key, static_cast<int64_t>(value)); }
  JsonObject& Add(const std::string& key, double value);
  JsonObject& Add(const std::string& key, bool value);
  JsonObject& Add(const std::string& key, const std::vector<std::string>& values);
  // The object on one line, without its line end.
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Raw(const std::string& key, const std::string& json);
  std::string members_;
};

}  // namespace tarvonel::host
