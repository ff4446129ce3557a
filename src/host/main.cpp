// tarvonel: the reference host. It loads the plug-in library, raises its
// events as the ERP does, and runs report templates from the command line.
//
// Streams: standard output carries only what a command produced (one line per
// output: a file path, a print job, a mail's destination) or what it was
// asked to show; every failure is one line on standard error with an exit
// status that names its kind (failure.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "engine/template/template_loader.h"
#include "core/error.h"
#include "core/modules.h"
#include "host/commands.h"
#include "host/failure.h"
#include "host/language.h"
#include "host/run_support.h"

namespace fs = std::filesystem;

namespace tarvonel::host {
namespace {

std::string Usage() {
  std::string out = Tr("uso: tarvonel [--verbose] [--json] [--quiet] [--ui auto|qt|console] <comando> [opções]\n\n"
                       "comandos:\n",
                       "usage: tarvonel [--verbose] [--json] [--quiet] [--ui auto|qt|console] <command> [options]\n\n"
                       "commands:\n");
  for (const Command& c : Commands()) {
    std::string name = c.name;
    name.resize(10, ' ');
    out += "  " + name + Tr(c.summaryPt, c.summaryEn) + "\n";
  }
  out += Tr("\n'tarvonel <comando> --help' descreve cada comando; 'tarvonel --version' mostra a versão.\n"
            "--verbose mostra o que as janelas responderam e a rotina de cada erro do motor.\n"
            "--json escreve cada resultado, listagem ou anúncio como um objeto JSON por linha.\n"
            "--quiet cala a linha de progresso que um trabalho longo mostra num terminal.\n"
            "--ui escolhe as janelas: qt num ecrã, console no terminal; auto (por omissão)\n"
            "escolhe qt quando há um ecrã.\n",
            "\n'tarvonel <command> --help' describes each command; 'tarvonel --version' tells the version.\n"
            "--verbose shows what the dialogs answered and the routine of each engine error.\n"
            "--json writes each result, listing or announcement as one JSON object a line.\n"
            "--quiet silences the progress line a long job shows in a terminal.\n"
            "--ui chooses the windows: qt on a display, console in the terminal; auto (the\n"
            "default) takes qt when a display is there.\n");
  out += ExitCodesHelp();
  return out;
}

// OLE DB's error numbers (0x80040E00 to 0x80040EFF).
constexpr int32_t kFirstDatabaseError = -2147217920;
constexpr int32_t kLastDatabaseError = -2147217665;

int Fail(Outcome kind, const std::string& message) {
  // A message of several lines keeps the prefix on its first.
  std::cerr << "tarvonel: " << message << "\n";
  return static_cast<int>(kind);
}

// Qt warns on standard error when the user has no run-time folder (a
// service or a login over ssh); give it the private folder it would take.
void EnsureRuntimeFolder() {
  const char* existing = std::getenv("XDG_RUNTIME_DIR");
  if (existing != nullptr && *existing != '\0') return;
  const fs::path folder = fs::temp_directory_path() / ("runtime-" + std::to_string(::getuid()));
  std::error_code ec;
  fs::create_directory(folder, ec);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      (st.st_mode & 077) == 0)
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace
}  // namespace tarvonel::host

int main(int argc, char** argv) {
  using namespace tarvonel::host;
  ChooseLanguage();
  std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions global;
  try {
    args = TakeGlobalOptions(args, global);
  } catch (const HostFailure& e) {
    return Fail(e.Kind(), e.what());
  }
  if (args.empty()) {
    std::cerr << Usage();
    return static_cast<int>(Outcome::kUsage);
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << Usage();
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "tarvonel " << TARVONEL_VERSION << "\n";
    return 0;
  }
  const std::string name = args[0];
  args.erase(args.begin());
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    std::cerr << "tarvonel: " << Tr("comando desconhecido '", "unknown command '") << name << "'\n" << Usage();
    return static_cast<int>(Outcome::kUsage);
  }
  EnsureRuntimeFolder();
  try {
    // Every module is looked for beside the plug-in this host loads, before
    // any command opens one: the build tree, a prefix, the package, PATH.
    tarvonel::SetModuleFolder(PluginFolder());
    return static_cast<int>(command->run(args, global));
  } catch (const HostFailure& e) {
    return Fail(e.Kind(), e.what());
  } catch (const fs::filesystem_error& e) {
    // The library's own text is English: the reason in the user's language.
    return Fail(Outcome::kOutput, Tr("não foi possível usar ", "cannot use ") + e.path1().string() + ": " +
                                      OsReason(e.code().value()));
  } catch (const tarvonel::Error& e) {
    // The database's own errors (a refused statement, a query out of time)
    // carry OLE DB's numbers.
    const bool database = e.Number() >= kFirstDatabaseError && e.Number() <= kLastDatabaseError;
    const bool badTemplate = e.Number() == tarvonel::engine::err::kInvalidTemplate;
    return Fail(database ? Outcome::kDatabase : badTemplate ? Outcome::kTemplate : Outcome::kFailure,
                e.Description());
  } catch (const std::exception& e) {
    return Fail(Outcome::kFailure, e.what());
  }
}
