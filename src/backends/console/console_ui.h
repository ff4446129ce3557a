// The whole console user interface in one object, for a host to install in
// its Platform bundle.
#pragma once

#include "backends/console/console.h"
#include "backends/console/designer.h"
#include "backends/console/dialogs.h"
#include "backends/console/message_boxes.h"
#include "backends/console/system.h"
#include "backends/console/viewer.h"
#include "backends/console/window.h"

namespace tarvonel {
class ClassRegistry;
struct Platform;
}  // namespace tarvonel

namespace tarvonel::console {

class ConsoleUserInterface {
 public:
  // Both must outlive the interface. `viewerFolder` as ConsoleViewerToolkit.
  ConsoleUserInterface(Console& console, Printers& printers, std::string viewerFolder = {});

  // Fills the bundle's messages, forms, designer, viewers, screen and
  // windows, and registers the save-file dialog in `registry`. The runtime's
  // print dialogs are `printDialogs`, for its RuntimeServices.
  void Install(Platform& platform, ClassRegistry& registry);

  Console& console;
  ConsoleMessageBoxes messages;
  ConsoleForms forms;
  ConsoleFormDesigner designer;
  ConsolePrintDialogs printDialogs;
  ConsoleViewerToolkit viewers;
  ConsoleScreenMetrics screen;
  ConsoleWindowManager windows;
};

}  // namespace tarvonel::console
