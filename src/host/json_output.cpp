/*
 * Builds JSON text by hand. JsonString escapes a UTF-8 text into a quoted string. JsonObject
 * collects members as text that is already JSON: every typed Add turns its value into JSON and
 * hands it to Raw, which joins the members with commas.
 */
#include "host/json_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace tarvonel::host {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = text::DecodeUtf8(text, i);
    // A real U+FFFD takes three bytes, so a one-byte step that decodes to it marks an invalid
    // byte.
    if (c == 0xFFFD && i - start == 1) {
      out += "\\ufffd";  // a byte that is not UTF-8
    } else if (c >= 0x80) {
      out.append(text, start, i - start);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

JsonObject& JsonObject::Raw(const std::string& key, const std::string& json) {
  // A comma goes before every member but the first.
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(key) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) { return Raw(key, JsonString(value)); }

JsonObject& JsonObject::Add(const std::string& key, int64_t value) { return Raw(key, std::to_string(value)); }

JsonObject& JsonObject::Add(const std::string& key, double value) {
  // JSON has no NaN or infinity, so those become null.
  if (!std::isfinite(value)) return Raw(key, "null");
  // The shortest digits that read back as the same number, in plain
  // notation where that is shortest: 70, not 7e+01.
  char number[32];
  const auto end = std::to_chars(number, number + sizeof number, value).ptr;
  return Raw(key, std::string(number, end));
}

JsonObject& JsonObject::Add(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }

JsonObject& JsonObject::Add(const std::string& key, const std::vector<std::string>& values) {
  std::string list = "[";
  // {"a", "b"} gives ["a","b"]; an empty vector gives [].
  for (size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + JsonString(values[i]);
  return Raw(key, list + "]");
}

}  // namespace tarvonel::host
