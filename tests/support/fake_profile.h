// Profile-string functions that record every call, in the order made, and
// answer as scripted: a read answers the next scripted buffer (or the
// default), a write answers `writeResult`.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/profile_strings.h"
#include "support/call_log.h"

namespace tarvonel::testing {

class FakeProfileStrings : public ProfileStrings {
 public:
  struct Answer {
    std::string buffer;
    int32_t result = 0;
  };

  int32_t GetPrivateProfileString(const std::optional<std::string>& section,
                                  const std::optional<std::string>& key,
                                  const std::string& defaultText, std::string& buffer,
                                  int32_t size, const std::string& path) override {
    log.Add("Get(" + Show(section) + "," + Show(key) + "," + defaultText + "," +
            std::to_string(size) + "," + path + ")");
    lastBufferIn = buffer;
    if (reads.empty()) {
      buffer = defaultText + '\0';
      return static_cast<int32_t>(defaultText.size());
    }
    Answer answer = reads.front();
    reads.pop_front();
    buffer = answer.buffer;
    return answer.result;
  }

  int32_t WritePrivateProfileString(const std::optional<std::string>& section,
                                    const std::optional<std::string>& key,
                                    const std::optional<std::string>& text,
                                    const std::string& path) override {
    log.Add("Write(" + Show(section) + "," + Show(key) + "," + Show(text) + "," + path + ")");
    return writeResult;
  }

  // A missing argument shows as "<none>".
  static std::string Show(const std::optional<std::string>& s) { return s ? *s : "<none>"; }

  CallLog log;
  std::deque<Answer> reads;
  std::string lastBufferIn;  // the buffer the last read was given
  int32_t writeResult = 1;
};

}  // namespace tarvonel::testing
