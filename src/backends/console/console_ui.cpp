/*
 * Builds every console service on one Console and points the Platform bundle's fields at these
 * members. The bundle therefore holds addresses into this object and must not be used after it is
 * gone.
 */
#include "backends/console/console_ui.h"

#include "platform/platform.h"

namespace tarvonel::console {

ConsoleUserInterface::ConsoleUserInterface(Console& c, Printers& printers, std::string viewerFolder)
    : console(c), messages(c), forms(c), designer(c), printDialogs(c, printers), viewers(c, std::move(viewerFolder)) {}

void ConsoleUserInterface::Install(Platform& platform, ClassRegistry& registry) {
  platform.messages = &messages;
  platform.forms = &forms;
  platform.designer = &designer;
  platform.viewers = &viewers;
  platform.screen = &screen;
  platform.windows = &windows;
  RegisterConsoleCommonDialog(registry, console);
}

}  // namespace tarvonel::console
