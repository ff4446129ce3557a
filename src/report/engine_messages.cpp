/*
 * EngineErrorText joins the number, the parenthesised description and the closing text with CR-LF
 * pairs, and ShowEngineError shows that text with an empty title string.
 */
#include "report/engine_messages.h"

namespace tarvonel {

std::string EngineErrorText(const Error& error, const std::string& closingText) {
  return "Erro " + std::to_string(error.Number()) + "\r\n(" + error.Description() + ")\r\n" +
         closingText;
}

void ShowEngineError(MessageBoxes& messages, const Error& error, const std::string& closingText) {
  messages.Show(EngineErrorText(error, closingText), msgbox::kOkOnly, std::string());
}

}  // namespace tarvonel
