// Where the host's Qt windows were: the viewer and the prompt windows are
// put back where the user left them, through the settings class's window
// positions, in janelas.ini of the user's configuration folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "platform/platform.h"

namespace tarvonel::host {

// $XDG_CONFIG_HOME/tarvonel/janelas.ini, else ~/.config/tarvonel/janelas.ini.
std::string WindowPositionsPath();

// Opening: restores `window` from `section`, no smaller than the minimums.
// Closing: remembers its place there. Failures leave the window as it is.
void PlaceWindow(const Platform& platform, Form& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight);
// The same for a window that is not a form: `window` answers Left, Top,
// Width, Height and WindowState and takes Move, in twips.
void PlaceObject(const Platform& platform, const ObjectPtr& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight);

}  // namespace tarvonel::host
