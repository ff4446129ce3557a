/*
 * Resolves a template name to a file. TemplateFoldersOf gives the company's template folder under
 * the common folder and the plug-in's folder, TemplateCandidates lists the paths to try in order,
 * and FindTemplate returns the first one that is a regular file or throws a not-found HostFailure
 * naming every path it tried.
 */
#include "host/template_search.h"

#include <filesystem>

#include "host/failure.h"
#include "host/host_platform.h"
#include "host/language.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

TemplateFolders TemplateFoldersOf(HostPlatform& host, const std::string& company) {
  // With no module loaded the plug-in folder is empty, and TemplateCandidates then skips it.
  return {(fs::path(host.dataAccess().Options().pastaComum) / "mapas" / company).string(),
          host.platform().module != nullptr ? host.platform().module->PluginFolder() : std::string()};
}

std::vector<std::string> TemplateCandidates(const std::string& name, const TemplateFolders& folders,
                                            bool currentFolder) {
  std::vector<std::string> names = {name};
  if (fs::path(name).extension().empty()) names.push_back(name + ".rpt");
  // Only '/' marks a path, so a name containing a backslash is still searched for in the folders.
  if (name.find('/') != std::string::npos) return names;
  std::vector<std::string> out;
  for (const std::string& folder : {std::string(currentFolder ? "." : ""), folders.company, folders.plugin}) {
    if (folder.empty()) continue;
    for (const std::string& n : names) out.push_back(folder == "." ? n : (fs::path(folder) / n).string());
  }
  return out;
}

std::string FindTemplate(const std::string& name, const TemplateFolders& folders, bool currentFolder) {
  const std::vector<std::string> candidates = TemplateCandidates(name, folders, currentFolder);
  std::string looked;
  for (const std::string& c : candidates) {
    std::error_code ec;
    // The error_code overload keeps an unreadable path from throwing; such a path just counts as
    // not a file.
    if (fs::is_regular_file(c, ec)) return c;
    // Bare candidates get "./" in the message so the list shows where they were tried.
    looked += (looked.empty() ? "" : ", ") + (c.find('/') == std::string::npos ? "./" + c : c);
  }
  throw HostFailure(Outcome::kNotFound, Tr("mapa não encontrado: " + name + " (procurado em " + looked + ")",
                                           "template not found: " + name + " (looked in " + looked + ")"));
}

}  // namespace tarvonel::host
