// tarvonel desktop: a main window that stands in for the ERP's sales view.
#pragma once

#include <string>
#include <vector>

namespace tarvonel::host {

extern const char kDesktopUsage[];

// Runs the desktop window until it is closed; the exit status.
int Desktop(const std::vector<std::string>& args);

}  // namespace tarvonel::host
