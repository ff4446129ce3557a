// The plug-in's way of reporting a trapped error: "Erro " and the error's
// description, exclamation icon, OK button, a title naming the operation.
#pragma once

#include <string>

#include "core/error.h"
#include "platform/messages.h"

namespace tarvonel {

std::string PluginErrorText(const Error& error);
void ShowPluginError(MessageBoxes& messages, const Error& error, const std::string& title);
// A plain warning of the plug-in (exclamation icon, OK button).
void ShowPluginWarning(MessageBoxes& messages, const std::string& text, const std::string& title);

}  // namespace tarvonel
