// The report engine's way of reporting a trapped error: a message box with an
// OK button only, no icon and the default title, reading "Erro <number>",
// "(<description>)" and the operation's closing text on three lines.
#pragma once

#include <string>

#include "core/error.h"
#include "platform/messages.h"

namespace tarvonel {

std::string EngineErrorText(const Error& error, const std::string& closingText);
void ShowEngineError(MessageBoxes& messages, const Error& error, const std::string& closingText);

}  // namespace tarvonel
