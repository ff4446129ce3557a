// Where an installed Tarvonel keeps its parts, and the user's own copy of the
// demo company: nothing the program writes goes into the installed folders.
#pragma once

#include <string>

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::host {

// The folder, under an installed plug-in folder, that holds the demo company
// to be copied for each user.
inline constexpr char kDemoFolder[] = "demo";

// The running executable's folder (from /proc/self/exe); empty when unknown.
std::string ExecutableFolder();

// The plug-in library for a host in `binFolder`: the installed layout
// (<bin>/<TARVONEL_PLUGIN_DIR_FROM_BIN>/libtarvonel.so) when it is there, else
// the build tree's (<bin>/../lib/libtarvonel.so).
std::string PluginPathFromBin(const std::string& binFolder);

// Copies each company of <pluginFolder>/demo (its settings file BELMOR.<code>
// and the database file that it names inside that folder) into "obrane" under
// the common folder, unless that company already has a settings file there.
// The copy's "Servidor" is rewritten to the copied database. Owner-only
// permissions; each file appears whole or not at all. Nothing happens for a
// plug-in folder without "demo" (a build tree). Raises std::runtime_error when
// a copy cannot be made.
void CopyDemoCompanies(const std::string& pluginFolder, const std::string& pastaComum,
                       ProfileStrings& profile);

}  // namespace tarvonel::host
