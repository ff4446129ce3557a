/*
 * Finds where the running executable and the plug-in library are, and gives each user a private
 * copy of the demo companies. CopyDemoCompanies walks the demo folder and copies each settings
 * file to a temporary name through CopyWhole. It reads the database entry of that copy through the
 * profile with ReadValue, copies that database and rewrites the entry, then renames the settings
 * file into place. A settings file already present in the target folder marks a company as done,
 * so that rename comes last.
 */
#include "host/install_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/language.h"
#include "platform/profile_strings.h"

#ifndef TARVONEL_PLUGIN_DIR_FROM_BIN
// Relative to the executable's folder; a build can define its own.
#define TARVONEL_PLUGIN_DIR_FROM_BIN "../lib/tarvonel"
#endif

namespace fs = std::filesystem;

namespace tarvonel::host {
namespace {

constexpr char kSection[] = "Ligação";

std::string ReadValue(ProfileStrings& profile, const std::string& key, const std::string& path) {
  std::string buffer;
  profile.GetPrivateProfileString(std::string(kSection), key, "", buffer, 4096, path);
  // Only the text before the first NUL is kept; a buffer without one comes back whole.
  return buffer.substr(0, buffer.find('\0'));
}

// Copies `from` to `to` through a temporary name in the target folder, so a
// reader never sees half a file; readable by the owner only.
void CopyWhole(const fs::path& from, const fs::path& to) {
  // The process id in the temporary name keeps two runs copying to the same target from sharing
  // one temporary.
  const fs::path tmp = to.string() + ".tmp" + std::to_string(::getpid());
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  // Permissions are narrowed before the rename, so the final name never appears with more than
  // owner read and write.
  if (!ec) fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (!ec) fs::rename(tmp, to, ec);
  // Any failed step removes the temporary before raising, naming both paths and the system's
  // reason.
  if (ec) {
    fs::remove(tmp);
    throw std::runtime_error(Tr("não foi possível copiar ", "cannot copy ") + from.string() +
                             Tr(" para ", " to ") + to.string() + ": " + OsReason(ec.value()));
  }
}

}  // namespace

std::string ExecutableFolder() {
  char exe[PATH_MAX];
  // readlink does not end the text with a NUL, so one byte is left for it.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  exe[n] = '\0';
  return fs::path(exe).parent_path().string();
}

std::string PluginPathFromBin(const std::string& binFolder) {
  const fs::path bin(binFolder);
  // With the default, bin "/usr/bin" gives "/usr/lib/tarvonel/libtarvonel.so".
  const fs::path installed = (bin / TARVONEL_PLUGIN_DIR_FROM_BIN / "libtarvonel.so").lexically_normal();
  std::error_code ec;
  if (fs::exists(installed, ec)) return installed.string();
  // Not checked for existence: the build tree's path is the answer whenever the installed one is
  // absent.
  return (bin.parent_path() / "lib" / "libtarvonel.so").string();
}

void CopyDemoCompanies(const std::string& pluginFolder, const std::string& pastaComum,
                       ProfileStrings& profile) {
  const fs::path demo = fs::path(pluginFolder) / kDemoFolder;
  std::error_code ec;
  if (pluginFolder.empty() || !fs::is_directory(demo, ec)) return;
  const fs::path obrane = fs::path(pastaComum) / "obrane";
  for (const auto& entry : fs::directory_iterator(demo, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("BELMOR.", 0) != 0 || !entry.is_regular_file()) continue;
    const fs::path settings = obrane / name;
    if (fs::exists(settings, ec)) continue;  // the user's own, or copied before

    // Created only when a company is about to be copied.
    if (!fs::is_directory(obrane, ec)) {
      fs::create_directories(obrane, ec);
      if (ec || !fs::is_directory(obrane))
        throw std::runtime_error(Tr("não foi possível criar a pasta ", "cannot create the folder ") +
                                 obrane.string());
      ::chmod(obrane.c_str(), 0700);  // it holds passwords
    }

    // The demo names its database by path; the copy names the user's copy.
    const fs::path tmpSettings = settings.string() + ".new";
    CopyWhole(entry.path(), tmpSettings);
    const std::string servidor = ReadValue(profile, "Servidor", tmpSettings.string());
    fs::path database = servidor;
    // A relative database name is taken inside the demo folder.
    if (!servidor.empty() && database.is_relative()) database = demo / database;
    // Only a database lying directly in the demo folder is copied and its entry rewritten; any
    // other entry stays as the demo gave it.
    if (!servidor.empty() && fs::is_regular_file(database, ec) &&
        fs::weakly_canonical(database).parent_path() == fs::weakly_canonical(demo)) {
      const fs::path copied = obrane / database.filename();
      // A database already at the target is not overwritten; the entry still points to it.
      if (!fs::exists(copied, ec)) CopyWhole(database, copied);
      if (!profile.WritePrivateProfileString(std::string(kSection), std::string("Servidor"),
                                             copied.string(), tmpSettings.string())) {
        fs::remove(tmpSettings, ec);
        throw std::runtime_error(Tr("não foi possível escrever ", "cannot write ") + tmpSettings.string());
      }
    }
    fs::rename(tmpSettings, settings, ec);
    if (ec) {
      fs::remove(tmpSettings);
      throw std::runtime_error(Tr("não foi possível escrever ", "cannot write ") + settings.string() + ": " +
                               OsReason(ec.value()));
    }
  }
}

}  // namespace tarvonel::host
