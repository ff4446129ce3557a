// The SMTP sender as a module (tarvonel-smtp.so), so libcurl is loaded only
// when a message goes to an SMTP server.
#pragma once

#include "backends/mail/mail_settings.h"
#include "platform/mail.h"

namespace tarvonel::mail {

struct SmtpModule {
  void (*send)(const MailSettings& settings, const MailMessage& message);
};

}  // namespace tarvonel::mail
