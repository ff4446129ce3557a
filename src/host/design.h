// The template designer opened by the host: by `tarvonel design` and by the
// desktop's "Mapas" menu. Lives in the Qt module.
#pragma once

#include <string>

#include "host/commands.h"
#include "host/host_platform.h"

class QWidget;
namespace tarvonel::qt {
class TemplateDesigner;
}

namespace tarvonel::host {

// Opens and shows the designer on `path` (empty: a new report), its data
// panel reading the columns of `company`; deleted when it closes. Raises the
// loader's error for a template that does not open.
qt::TemplateDesigner* OpenDesigner(HostPlatform& host, const std::string& company, const std::string& path,
                                   QWidget* parent);

// The design command, in the module.
Outcome DesignWindow(const Args& args, const GlobalOptions& global);

}  // namespace tarvonel::host
