// Message boxes that record what would have been shown and answer as scripted.
#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"
#include "support/call_log.h"

namespace tarvonel::testing {

struct ShownMessage {
  std::string text;
  int32_t style = 0;
  std::string title;  // as given; empty means the default title
  bool operator==(const ShownMessage&) const = default;
};

class FakeMessageBoxes : public MessageBoxes {
 public:
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override {
    shown.push_back({text, style, title});
    return answer;
  }

  std::vector<ShownMessage> shown;
  int32_t answer = msgbox::kOk;
};

// Message boxes that log each one into a CallLog, in order with the other
// doubles' calls, as "MsgBox(<style>|<title>):<text>", and answer OK.
class LoggingMessageBoxes : public MessageBoxes {
 public:
  explicit LoggingMessageBoxes(CallLog& log) : log_(log) {}
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override {
    log_.Add("MsgBox(" + std::to_string(style) + "|" + title + "):" + text);
    shown.push_back(text);
    return msgbox::kOk;
  }
  std::vector<std::string> shown;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
