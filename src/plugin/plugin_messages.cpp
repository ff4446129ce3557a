/*
 * Formats a trapped error as "Erro " followed by its description and shows it the same way as a
 * plain warning: OK button, exclamation icon, caller's title.
 */
#include "plugin/plugin_messages.h"

namespace tarvonel {

std::string PluginErrorText(const Error& error) { return "Erro " + error.Description(); }

void ShowPluginError(MessageBoxes& messages, const Error& error, const std::string& title) {
  ShowPluginWarning(messages, PluginErrorText(error), title);
}

void ShowPluginWarning(MessageBoxes& messages, const std::string& text, const std::string& title) {
  messages.Show(text, msgbox::kOkOnly | msgbox::kExclamation, title);
}

}  // namespace tarvonel
