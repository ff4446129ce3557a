// The module side: the sender of smtp_mail.cpp.
#include "backends/mail/smtp_module.h"

#include "backends/mail/senders.h"
#include "core/modules.h"

namespace tarvonel::mail {
namespace {

void Send(const MailSettings& settings, const MailMessage& message) { SmtpMail(settings).Send(message); }

const SmtpModule kTable{&Send};

}  // namespace
}  // namespace tarvonel::mail

TARVONEL_MODULE(smtp, tarvonel::mail::kTable)
