// Designed forms as windows of the forms model.
#pragma once

#include <string>
#include <vector>

#include "platform/form_design.h"
#include "ui/window_design.h"

namespace tarvonel::ui {

// The window a form design describes, for any toolkit: its controls in
// twips, the first button in tab order the default one, a button named or
// captioned "cancel" the cancel one. `buttons` receives the buttons' names.
WindowDesign WindowDesignFrom(const FormDesign& design, std::vector<std::string>& buttons);

}  // namespace tarvonel::ui
