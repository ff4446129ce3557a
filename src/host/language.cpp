#include "host/language.h"

#include <cstdlib>
#include <cstring>

#include "core/system_reason.h"

namespace tarvonel::host {

namespace {

bool english = false;
bool chosen = false;

bool LocaleIsEnglish() {
  // The first of these that is set decides, as for the C library's messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::strncmp(value, "en", 2) == 0;
  }
  return false;
}

}  // namespace

void ChooseLanguage() {
  english = LocaleIsEnglish();
  chosen = true;
}

bool English() {
  if (!chosen) ChooseLanguage();
  return english;
}

std::string OsReason(int errnum) { return English() ? SystemReasonEnglish(errnum) : SystemReason(errnum); }

}  // namespace tarvonel::host
