/*
 * Picks the sender the host installs. A configured SMTP server gives SmtpMail. Otherwise an
 * executable xdg-email found on PATH while a display is set gives DesktopMail. Failing both,
 * OutboxMail is used. The loaded settings move into the chosen sender even when they hold a
 * problem.
 */
#include "backends/mail/make_mail.h"

#include <unistd.h>

#include "backends/mail/senders.h"

namespace tarvonel::mail {

std::string FindDesktopClient(const MailEnvironment& env) {
  // Without a getenv function nothing can be looked up, so no client is found.
  if (!env.getenv) return {};
  if (env.getenv("DISPLAY").empty() && env.getenv("WAYLAND_DISPLAY").empty()) return {};
  const std::string path = env.getenv("PATH");
  size_t start = 0;
  // `<=` lets the entry after a trailing ':' be visited too. That entry is empty and skipped, like
  // any other empty entry.
  while (start <= path.size()) {
    const size_t colon = path.find(':', start);
    const std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Only absolute folders: a relative one would depend on the current folder.
    if (!dir.empty() && dir.front() == '/') {
      const std::string candidate = dir + "/xdg-email";
      // PATH order is kept: the first folder with an executable xdg-email wins.
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

std::unique_ptr<Mail> MakeMail(ProfileStrings& profile, const MailEnvironment& env) {
  MailSettings settings = LoadMailSettings(profile, env);
  if (settings.SmtpConfigured()) return std::make_unique<SmtpMail>(std::move(settings));
  if (std::string client = FindDesktopClient(env); !client.empty())
    return std::make_unique<DesktopMail>(std::move(settings), std::move(client));
  return std::make_unique<OutboxMail>(std::move(settings));
}

std::unique_ptr<Mail> MakeMail(ProfileStrings& profile) {
  return MakeMail(profile, MailEnvironment::FromProcess());
}

}  // namespace tarvonel::mail
