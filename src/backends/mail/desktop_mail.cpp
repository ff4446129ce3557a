#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "backends/mail/mime.h"
#include "backends/mail/senders.h"
#include "core/error.h"

extern char** environ;

namespace tarvonel::mail {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the program without a shell and waits for it; the exit status, or -1
// when it could not start or did not end normally.
int Run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void DesktopMail::Send(const MailMessage& message) {
  outboxFile_.clear();
  if (!settings_.problem.empty()) RaiseConfiguration(settings_.problem);
  const Recipients recipients = ParseRecipients(message);

  // The client may read the attachments after xdg-email has returned, and
  // the caller deletes a temporary report at once: hand over copies.
  std::vector<std::string> copies;
  if (!message.attachments.empty()) {
    const std::string folder = settings_.outbox + "/anexos/" + UniqueName();
    MakeFolders(folder);
    for (const auto& path : message.attachments) {
      std::ifstream in(path, std::ios::binary);
      if (!in) Raise(err::kFileNotFound, "Não foi encontrado o anexo " + path, "Correio");
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      copies.push_back(folder + "/" + BaseName(path));
      WriteFilePrivately(copies.back(), bytes, true);
    }
  }

  std::vector<std::string> args{"--utf8"};
  for (const Address& a : recipients.cc) args.insert(args.end(), {"--cc", a.addr});
  if (!message.subject.empty()) args.insert(args.end(), {"--subject", message.subject});
  if (!message.body.empty()) args.insert(args.end(), {"--body", message.body});
  for (const auto& copy : copies) args.insert(args.end(), {"--attach", copy});
  for (const Address& a : recipients.to) args.push_back(a.addr);
  if (Run(program_, args) == 0) return;

  // The client could not take it: keep the message for the user to send.
  for (const auto& copy : copies) ::unlink(copy.c_str());
  if (!copies.empty()) ::rmdir(copies.front().substr(0, copies.front().rfind('/')).c_str());
  outbox_.Send(message);
  outboxFile_ = outbox_.LastFile();
}

}  // namespace tarvonel::mail
