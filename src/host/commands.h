// The host's commands, in one table: adding a command is one row here and
// its function; adding a global option is one row in commands.cpp.
#pragma once

#include <string>
#include <vector>

#include "host/failure.h"

namespace tarvonel::host {

// Options that stand before or after the command and hold for every command.
struct GlobalOptions {
  bool verbose = false;  // --verbose: the dialogs' transcript and the engine's routine lines
  std::string ui = "auto";  // --ui auto|qt|console: the windows on a display or on the console
  bool json = false;   // --json: each result, listing or announcement as one JSON object a line
  bool quiet = false;  // --quiet: no progress line
};

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* summaryPt;
  const char* summaryEn;
  Outcome (*run)(const Args& args, const GlobalOptions& global);
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Removes the global options from `args` into `global`.
Args TakeGlobalOptions(const Args& args, GlobalOptions& global);

// The exit statuses, for the help texts.
std::string ExitCodesHelp();

// The commands (label.cpp, report.cpp, company.cpp).
Outcome Label(const Args& args, const GlobalOptions& global);
Outcome Labels(const Args& args, const GlobalOptions& global);  // labels.cpp
Outcome Report(const Args& args, const GlobalOptions& global);
Outcome Prompt(const Args& args, const GlobalOptions& global);
Outcome Params(const Args& args, const GlobalOptions& global);
Outcome Company(const Args& args, const GlobalOptions& global);
Outcome Template(const Args& args, const GlobalOptions& global);  // template_command.cpp
Outcome Desktop(const Args& args, const GlobalOptions& global);  // desktop.cpp
Outcome Design(const Args& args, const GlobalOptions& global);   // design.cpp

}  // namespace tarvonel::host
