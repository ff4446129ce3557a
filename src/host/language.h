// The host's own messages: Portuguese by default, English when the user's
// locale asks for it (LC_ALL, LC_MESSAGES or LANG beginning with "en").
// The system's own texts (message boxes, dialogs) stay as they are.
#pragma once

#include <string>

namespace tarvonel::host {

bool English();
// For tests and the environment of a child process: decides again.
void ChooseLanguage();

// The text in the user's language.
inline std::string Tr(const std::string& portugues, const std::string& english) {
  return English() ? english : portugues;
}

// The operating system's reason for `errnum` in the user's language.
std::string OsReason(int errnum);

}  // namespace tarvonel::host
