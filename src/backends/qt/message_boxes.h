// Message boxes as Qt dialogs: the classic style value gives the buttons
// (with Portuguese texts), the icon and the default button.
#pragma once

#include <functional>
#include <string>

#include "platform/messages.h"

class QMessageBox;

namespace tarvonel::qt {

class QtMessageBoxes : public MessageBoxes {
 public:
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override;

  // Runs with each box once it is shown (tests press its buttons).
  std::function<void(QMessageBox&)> onShow;
};

}  // namespace tarvonel::qt
