// Building an Internet message (RFC 5322 with MIME) from a MailMessage: one
// composer for every way out, so the SMTP server, the desktop client and the
// outbox all get the same text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/mail.h"

namespace tarvonel::mail {

// The number of the errors a sender raises when the message cannot go out:
// the runtime's own for a failed export, which is what the user started.
inline constexpr int32_t kSendFailed = 20503;

// "a@b.pt" or "Nome <a@b.pt>".
struct Address {
  std::string name;  // may be empty
  std::string addr;  // the bare address, as the envelope takes it
};

// Parses one address. Raises error 5 (naming the address, control characters
// shown as '?') for an address with a line break or other control character,
// without '@', with blanks, list separators or brackets in the address, or
// starting with '-'.
Address ParseAddress(const std::string& text);

// The recipients of a message, validated: to first, then cc.
struct Recipients {
  std::vector<Address> to;
  std::vector<Address> cc;
};
Recipients ParseRecipients(const MailMessage& message);

struct ComposeOptions {
  std::string from;  // empty: no From header (the user's client fills it in)
  std::time_t date = 0;  // 0: now
};

// The whole message, lines ending in CR LF: multipart/mixed with a
// quoted-printable UTF-8 text part and one base64 part per attachment, read
// from disk now. Raises error 53 for a missing attachment and 5 for a bad
// address.
std::string ComposeMessage(const MailMessage& message, const ComposeOptions& options);

}  // namespace tarvonel::mail
