// The mail backend the host installs: SMTP when [SMTP] Servidor is set, else
// the desktop mail client when xdg-email is on the PATH and a display is
// there, else the outbox folder.
#pragma once

#include <memory>

#include "backends/mail/mail_settings.h"
#include "platform/mail.h"

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::mail {

// Never raises: a faulty configuration makes a sender whose Send raises the
// fault.
std::unique_ptr<Mail> MakeMail(ProfileStrings& profile);
std::unique_ptr<Mail> MakeMail(ProfileStrings& profile, const MailEnvironment& env);

// The full path of xdg-email on the environment's PATH when a display
// (X11 or Wayland) is set; empty otherwise.
std::string FindDesktopClient(const MailEnvironment& env);

}  // namespace tarvonel::mail
