// Modal message boxes.
#pragma once

#include <cstdint>
#include <string>

namespace tarvonel {

// Button and icon flags of a message box, as the classic constants.
namespace msgbox {
inline constexpr int32_t kOkOnly = 0;
inline constexpr int32_t kOkCancel = 1;
inline constexpr int32_t kYesNo = 4;
inline constexpr int32_t kCritical = 16;
inline constexpr int32_t kQuestion = 32;
inline constexpr int32_t kExclamation = 48;
inline constexpr int32_t kInformation = 64;
// Answers.
inline constexpr int32_t kOk = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kYes = 6;
inline constexpr int32_t kNo = 7;
}  // namespace msgbox

// The title a message box shows when it is given none.
inline constexpr char kApplicationTitle[] = "Tarvonel";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` modally with the given buttons and icon; an empty title
  // shows kApplicationTitle. Answers the button pressed.
  virtual int32_t Show(const std::string& text, int32_t style, const std::string& title) = 0;
};

inline std::string EffectiveTitle(const std::string& title) {
  return title.empty() ? std::string(kApplicationTitle) : title;
}

}  // namespace tarvonel
