/*
 * Loads the mail settings from the configuration files through ProfileStrings, checks them, and
 * gathers every fault into one text instead of raising. SettingsFiles keeps the ordered list of
 * files: the user's configuration folder first, then each machine-wide folder. For each key it
 * answers the first non-empty value and the file it came from. LoadMailSettings reads the SMTP
 * keys, parses numbers and flags, and takes the password from the environment variable before any
 * file. It resolves the outbox folder against the data folder and joins the faults with "; " into
 * `problem`.
 */
#include "backends/mail/mail_settings.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/profile_strings.h"

namespace tarvonel::mail {
namespace {

// A value together with the file that gave it; both stay empty when no file has the key.
struct Found {
  std::string value;
  std::string file;  // where it came from
};

class SettingsFiles {
 public:
  // The user's file is pushed first, so it wins over every machine-wide file for any key.
  SettingsFiles(ProfileStrings& profile, const XdgDirs& dirs) : profile_(profile) {
    files_.push_back(dirs.configHome + "/" + kFicheiroCorreio);
    for (const auto& d : dirs.configDirs) files_.push_back(d + "/" + kFicheiroCorreio);
  }

  Found Get(const std::string& section, const std::string& key) const {
    for (const auto& f : files_) {
      std::string buffer;
      profile_.GetPrivateProfileString(section, key, "", buffer, 4096, f);
      // Only the text before the first NUL is kept, so trailing NULs in the buffer do not count;
      // an empty result means the next file is tried.
      buffer = buffer.substr(0, buffer.find('\0'));
      if (!buffer.empty()) return {buffer, f};
    }
    // No file had a non-empty value: the caller sees an empty value and an empty file.
    return {};
  }

 private:
  ProfileStrings& profile_;
  std::vector<std::string> files_;
};

// The whole text must be a decimal number within [low, high]; blanks or a trailing character fail.
// For example, "25x" stops `end` before 'x'. `out` is left untouched on failure, so the field
// keeps its default.
bool ParseLong(const std::string& text, long low, long high, long& out) {
  long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// Case-insensitive; an unknown word answers false and leaves `out`, and so its default, unchanged.
bool ParseFlag(const std::string& text, bool& out) {
  const std::string v = text::LCase(text);
  if (v == "1" || v == "sim" || v == "s" || v == "true" || v == "yes" || v == "-1") out = true;
  else if (v == "0" || v == "não" || v == "nao" || v == "n" || v == "false" || v == "no") out = false;
  else return false;
  return true;
}

// An SMTP URL may not carry credentials: the URL goes into error texts.
bool HasUserInfo(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return false;
  const size_t end = url.find_first_of("/?#", start + 3);
  return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3)
             .find('@') != std::string::npos;
}

}  // namespace

MailEnvironment MailEnvironment::FromProcess() {
  MailEnvironment env;
  env.dirs = XdgDirs::FromEnvironment();
  env.getenv = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
  };
  return env;
}

MailSettings LoadMailSettings(ProfileStrings& profile, const MailEnvironment& env) {
  MailSettings s;
  const SettingsFiles files(profile, env.dirs);
  std::vector<std::string> problems;
  // Every check adds its text here and loading goes on, so one call reports all faults at once.
  auto fault = [&](std::string text) { problems.push_back(std::move(text)); };

  s.smtp.server = text::Trim(files.Get("SMTP", "Servidor").value);
  if (!s.smtp.server.empty()) {
    // Without "://" the substring is the whole server text, which is why the missing separator is
    // tested on its own on the next line.
    const std::string scheme = text::LCase(s.smtp.server.substr(0, s.smtp.server.find("://")));
    if (s.smtp.server.find("://") == std::string::npos || (scheme != "smtp" && scheme != "smtps"))
      fault("o servidor ([SMTP] Servidor) tem de começar por smtp:// ou smtps://");
    else if (HasUserInfo(s.smtp.server))
      fault("o servidor ([SMTP] Servidor) não pode levar utilizador nem palavra-passe; "
            "use as chaves Utilizador e PalavraPasse");
  }
  // An absent key leaves the port at 0; a present one must lie in 1..65535, so "0" or "70000" is a
  // fault.
  if (const auto port = text::Trim(files.Get("SMTP", "Porta").value); !port.empty())
    if (!ParseLong(port, 1, 65535, s.smtp.port)) fault("a porta ([SMTP] Porta) não é válida: " + port);
  // Unlike the other keys, the user name is not trimmed, so blanks around it are kept.
  s.smtp.user = files.Get("SMTP", "Utilizador").value;
  s.smtp.from = text::Trim(files.Get("SMTP", "Remetente").value);
  if (const auto tls = text::Trim(files.Get("SMTP", "ExigirTLS").value); !tls.empty())
    if (!ParseFlag(tls, s.smtp.requireTls)) fault("o valor de [SMTP] ExigirTLS não é válido: " + tls);
  if (const auto t = text::Trim(files.Get("SMTP", "TempoLimite").value); !t.empty())
    if (!ParseLong(t, 1, 3600, s.smtp.timeoutSeconds))
      fault("o tempo limite ([SMTP] TempoLimite) não é válido: " + t);

  // The environment variable wins over [SMTP] PalavraPasse; an environment without a getenv
  // function skips the lookup.
  if (const std::string fromEnv = env.getenv ? env.getenv(kVariavelPalavraPasse) : std::string();
      !fromEnv.empty()) {
    s.smtp.password = fromEnv;
  } else if (const Found pw = files.Get("SMTP", "PalavraPasse"); !pw.value.empty()) {
    // Like ssh with its keys: a password others can read is not used.
    struct stat st {};
    // Mask 077 tests every group and other permission bit. A file such as mode 0640 leaves the
    // password empty, and the fault names the file, never the password.
    if (::stat(pw.file.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
      fault("o ficheiro " + pw.file +
            " guarda a palavra-passe e pode ser lido por outros utilizadores; "
            "restrinja-o ao dono (chmod 600) ou use a variável " + kVariavelPalavraPasse);
    else
      s.smtp.password = pw.value;
  }

  // An empty key gives dataHome + "/tarvonel/outbox"; a relative one such as "saida" gives
  // dataHome + "/tarvonel/saida". An absolute path is kept as written.
  const std::string base = env.dirs.dataHome + "/tarvonel";
  s.outbox = text::Trim(files.Get("Caixa", "Pasta").value);
  if (s.outbox.empty()) s.outbox = base + "/outbox";
  else if (s.outbox.front() != '/') s.outbox = base + "/" + s.outbox;

  // Faults are joined in the order they were found, for example "a; b".
  for (size_t i = 0; i < problems.size(); ++i)
    s.problem += (i ? "; " : "") + problems[i];
  return s;
}

}  // namespace tarvonel::mail
