// Reasons of the operating system in the language of the message around
// them. The system's own messages are Portuguese, so the backends use the
// Portuguese form; the host picks by the user's locale.
#pragma once

#include <string>

namespace tarvonel {

// The reason for `errnum` in Portuguese; the C library's own text for the
// rare values without a translation here.
std::string SystemReason(int errnum);
// The C library's English text for `errnum`, whatever the locale.
std::string SystemReasonEnglish(int errnum);

}  // namespace tarvonel
