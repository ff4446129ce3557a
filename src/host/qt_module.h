// The host's Qt windows as a module (tarvonel-qt.so): Qt is loaded only by
// a command that shows windows on a display.
#pragma once

#include "host/commands.h"
#include "host/ui_choice.h"

namespace tarvonel::host {

struct QtModule {
  // The Qt user interface; the caller owns it.
  HostUserInterface* (*makeUi)(Printers& printers, ClassRegistry& registry);
  // The desktop command (desktop.cpp).
  Outcome (*desktop)(const Args& args, const GlobalOptions& global);
  // The design command (design.cpp).
  Outcome (*design)(const Args& args, const GlobalOptions& global);
};

// The module's table; a missing module is a failure naming its file.
const QtModule& LoadQtModule();

}  // namespace tarvonel::host
