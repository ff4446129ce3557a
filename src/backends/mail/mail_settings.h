// Where and how mail is sent: read from "tarvonel/mail.ini" in the user's
// configuration folder, then in each machine-wide one (see docs/mail.md).
#pragma once

#include <functional>
#include <string>

#include "core/xdg_dirs.h"

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::mail {

inline constexpr char kFicheiroCorreio[] = "tarvonel/mail.ini";
// Takes the place of [SMTP] PalavraPasse, so the password need not be kept in
// a file.
inline constexpr char kVariavelPalavraPasse[] = "TARVONEL_SMTP_PASSWORD";

// The process surroundings the choice of sender depends on; tests give their
// own.
struct MailEnvironment {
  XdgDirs dirs;
  // The value of an environment variable, empty when unset.
  std::function<std::string(const std::string&)> getenv;
  static MailEnvironment FromProcess();
};

struct SmtpSettings {
  std::string server;  // smtp://host[:port] or smtps://host[:port]
  long port = 0;       // 0: the one in the URL or the scheme's
  std::string user;
  std::string password;  // never shown, logged or put in an error text
  std::string from;      // the sender's address, possibly with a name
  bool requireTls = true;
  long timeoutSeconds = 30;
};

struct MailSettings {
  SmtpSettings smtp;
  std::string outbox;  // folder of the messages left for the user to send
  // A fault of the configuration, reported when a message is sent; never
  // holds the password.
  std::string problem;

  bool SmtpConfigured() const { return !smtp.server.empty(); }
};

// The settings for the given surroundings; for each key the first file that
// has it wins. Never raises: faults go into `problem`.
MailSettings LoadMailSettings(ProfileStrings& profile, const MailEnvironment& env);

}  // namespace tarvonel::mail
