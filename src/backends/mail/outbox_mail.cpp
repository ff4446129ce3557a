/*
 * Keeps composed messages as .eml files in the outbox folder. OutboxMail::Send raises any
 * configuration fault first, then composes the message with the configured sender. KeepInOutbox
 * creates the folder chain and tries names made by UniqueName. WriteFilePrivately writes each one
 * through a 0600 temporary file in the same folder, synced and then renamed or linked into place.
 * Without replacing, an existing file is never overwritten and the name is simply tried again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "core/system_reason.h"
#include "backends/mail/mime.h"
#include "backends/mail/senders.h"
#include "core/error.h"

namespace tarvonel::mail {
void RaiseConfiguration(const std::string& problem) {
  Raise(kSendFailed, "A configuração do correio electrónico não é válida: " + problem, "Correio");
}

// Every prefix is created in turn: "/home/a/outbox" makes "/home", "/home/a" and "/home/a/outbox".
// The empty prefix before a leading '/' is skipped, and EEXIST is accepted.
void MakeFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t slash = path.find('/', pos);
    partial = path.substr(0, slash);
    pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      Raise(err::kPathNotFound, "Não foi possível criar a pasta " + partial + ": " + SystemReason(errno),
            "Correio");
  }
  // EEXIST is also returned for an ordinary file, so the final stat confirms that the path is a
  // folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    Raise(err::kPathNotFound, "A pasta " + path + " não existe", "Correio");
}

bool WriteFilePrivately(const std::string& path, const std::string& bytes, bool replace) {
  const auto slash = path.rfind('/');
  // The temporary file sits in the target's folder, so rename and link stay within one file
  // system.
  std::string temp = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
                     "/.tarvonel-XXXXXX";
  auto fail = [&](int e, const char* what) {
    Raise(err::kPathFileAccess,
          std::string("Não foi possível ") + what + " " + path + ": " + SystemReason(e), "Correio");
  };
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) fail(errno, "criar o ficheiro");
  // The mode is set explicitly to 0600, so only the owner can read the file even before it is
  // placed.
  int e = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  // Partial writes continue from `done`; EINTR is retried and a zero-byte write counts as EIO.
  for (size_t done = 0; !e && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0) e = EIO;
    else if (errno != EINTR) e = errno;
  }
  // The data is synced before the file is given its name, so a placed message is whole.
  if (!e && ::fsync(fd) != 0) e = errno;
  // A close error is kept only when nothing failed before it, so the first error is the one
  // reported.
  if (::close(fd) != 0 && !e) e = errno;
  bool placed = false;
  if (!e) {
    if (replace) {
      // rename replaces any existing file in one step and consumes the temporary name, so there is
      // nothing left to unlink.
      if (::rename(temp.c_str(), path.c_str()) == 0) return true;
      e = errno;
    } else {
      // link() refuses an existing name, so no earlier message is replaced.
      if (::link(temp.c_str(), path.c_str()) == 0) placed = true;
      else if (errno != EEXIST) e = errno;
    }
  }
  ::unlink(temp.c_str());
  if (e) fail(e, "escrever o ficheiro");
  return placed;
}

// A local-time stamp, then 8 random hex digits, as "YYYYMMDD-HHMMSS-xxxxxxxx".
std::string UniqueName() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::random_device rd;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
  return std::string(stamp) + "-" + suffix;
}

std::string KeepInOutbox(const std::string& outbox, const std::string& data) {
  MakeFolders(outbox);
  // Each attempt draws a new random suffix; only a name already taken leads to another try, up to
  // 20.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string path = outbox + "/" + UniqueName() + ".eml";
    if (WriteFilePrivately(path, data, false)) return path;
  }
  Raise(err::kPathFileAccess, "Não foi possível escolher um nome livre na caixa de saída " + outbox, "Correio");
}

void OutboxMail::Send(const MailMessage& message) {
  // A faulty configuration raises before anything is composed or written.
  if (!settings_.problem.empty()) RaiseConfiguration(settings_.problem);
  // `lastFile_` changes only when the file was written; with an empty sender the message has no
  // From header.
  lastFile_ = KeepInOutbox(settings_.outbox, ComposeMessage(message, {settings_.smtp.from, 0}));
}

}  // namespace tarvonel::mail
