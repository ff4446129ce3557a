// Message boxes on the console: the title, the icon as a word, the text, and
// the buttons as keys. Without a terminal the box is printed and its first
// button taken.
#pragma once

#include <string>

#include "backends/console/console.h"
#include "platform/messages.h"

namespace tarvonel::console {

class ConsoleMessageBoxes : public MessageBoxes {
 public:
  explicit ConsoleMessageBoxes(Console& console) : console_(console) {}
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override;

  // The icon of `style` as a word ("Erro", "Pergunta", "Aviso",
  // "Informação"); empty for none.
  static std::string IconWord(int32_t style);

 private:
  Console& console_;
};

}  // namespace tarvonel::console
