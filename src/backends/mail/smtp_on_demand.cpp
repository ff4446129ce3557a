// SmtpMail for the host: the sender lives in the module tarvonel-smtp.so,
// opened by the first message that goes to an SMTP server.
#include "backends/mail/senders.h"
#include "backends/mail/smtp_module.h"
#include "core/modules.h"

namespace tarvonel::mail {

void SmtpMail::Send(const MailMessage& message) { LoadModule<SmtpModule>("smtp").send(settings_, message); }

}  // namespace tarvonel::mail
