// The three ways a message leaves: an SMTP server, the desktop mail client,
// or a file in the outbox folder for the user to send.
#pragma once

#include <string>

#include "backends/mail/mail_settings.h"
#include "platform/mail.h"

namespace tarvonel::mail {

// Sends through the configured SMTP server with libcurl; every phase of
// the conversation (connection, each reply, the whole send) ends within
// [SMTP] TempoLimite. Raises error kSendFailed, with the server's answer but
// never the password, when the server cannot be reached, does not answer in
// time, or refuses the sender, a recipient or the message. A message the
// server did not take is kept whole in the outbox first, and the error says
// where.
class SmtpMail : public Mail {
 public:
  explicit SmtpMail(MailSettings settings) : settings_(std::move(settings)) {}
  void Send(const MailMessage& message) override;
  // The outbox file of the last Send when the server did not take the
  // message; empty otherwise.
  const std::string& OutboxFile() const { return outboxFile_; }

 private:
  MailSettings settings_;
  std::string outboxFile_;
};

// Writes the message as an .eml file into the outbox folder, whole or not
// at all, readable by its owner only.
class OutboxMail : public Mail {
 public:
  explicit OutboxMail(MailSettings settings) : settings_(std::move(settings)) {}
  void Send(const MailMessage& message) override;
  // The file the last Send wrote.
  const std::string& LastFile() const { return lastFile_; }

 private:
  MailSettings settings_;
  std::string lastFile_;
};

// Opens a new message in the desktop mail client through xdg-email, the
// attachments copied first beside the outbox (the caller may delete its
// files as soon as Send returns, before the client reads them). When the
// client fails, the message goes to the outbox instead.
class DesktopMail : public Mail {
 public:
  DesktopMail(MailSettings settings, std::string program)
      : settings_(std::move(settings)), program_(std::move(program)), outbox_(settings_) {}
  void Send(const MailMessage& message) override;
  // The outbox file of the last Send when the client could not take the
  // message; empty when the client took it.
  const std::string& OutboxFile() const { return outboxFile_; }

 private:
  MailSettings settings_;
  std::string program_;  // full path of xdg-email
  std::string outboxFile_;
  OutboxMail outbox_;
};

// Writes a composed message as a new .eml file into the outbox folder
// (created when missing) and answers its path. Raises error 75 or 76 when it
// cannot.
std::string KeepInOutbox(const std::string& outbox, const std::string& data);
// Raises error kSendFailed for a configuration fault.
[[noreturn]] void RaiseConfiguration(const std::string& problem);
// Writes `bytes` to `path` through a temporary file in the same folder, with
// mode 0600. With `replace` an existing file is replaced; without it, false
// answers that the name is taken (nothing written). Raises error 75 on
// failure, leaving nothing behind.
bool WriteFilePrivately(const std::string& path, const std::string& bytes, bool replace);
// Creates the folder and its missing parents (new ones with mode 0700).
// Raises error 76 on failure.
void MakeFolders(const std::string& path);
// A name no other message of this process or another has: date, time and
// random digits.
std::string UniqueName();

}  // namespace tarvonel::mail
