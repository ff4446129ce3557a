// Where a template named on the command line is: every command looks for a
// name the same way.
#pragma once

#include <string>
#include <vector>

namespace tarvonel::host {

class HostPlatform;

// The folders a bare template name is looked for in, after the current one:
// the company's templates (<common folder>/mapas/<company>) and the plug-in's
// folder.
struct TemplateFolders {
  std::string company;
  std::string plugin;
};
TemplateFolders TemplateFoldersOf(HostPlatform& host, const std::string& company);

// The places `name` is looked for in, in order. A name with a "/" is a path
// and only itself; a bare name is looked for in the current folder, then in
// `folders`; a name without an extension is also tried with ".rpt". A
// command's own default is not looked for in the current folder
// (`currentFolder` false).
std::vector<std::string> TemplateCandidates(const std::string& name, const TemplateFolders& folders,
                                            bool currentFolder = true);

// The first candidate that is a file. Raises a "not found" failure naming
// every place looked in.
std::string FindTemplate(const std::string& name, const TemplateFolders& folders, bool currentFolder = true);

}  // namespace tarvonel::host
