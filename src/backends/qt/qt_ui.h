// The whole Qt user interface in one object, for a host to install in its
// Platform bundle, and the caller's windows (destination choice, prompt
// window) built from the plans the console shares.
#pragma once

#include <memory>

#include "ui/caller_windows.h"
#include "backends/qt/designer.h"
#include "backends/qt/dialogs.h"
#include "backends/qt/message_boxes.h"
#include "backends/qt/system.h"
#include "backends/qt/viewer.h"
#include "backends/qt/window.h"

namespace tarvonel {
class ClassRegistry;
class Clock;
struct Platform;
}  // namespace tarvonel

namespace tarvonel::qt {

class QtUserInterface {
 public:
  // Starts the Qt application when none runs. `printers` and `factory`
  // (for the viewer's save dialog) must outlive the interface.
  QtUserInterface(Printers& printers, ClassFactory* factory);

  // Fills the bundle's messages, forms, designer, viewers, screen and
  // windows, and registers the save-file dialog in `registry`.
  void Install(Platform& platform, ClassRegistry& registry);

  QtMessageBoxes messages;
  QtForms forms;
  QtFormDesigner designer;
  QtPrintDialogs printDialogs;
  QtViewerToolkit viewers;
  QtScreenMetrics screen;
  QtWindowManager windows;
};

// The caller's windows as Qt windows. The prompt window's "…" beside a text
// row with a pick list offers the query's values in a list to pick from.
QtWindowPtr MakeDestinationWindow();
QtWindowPtr MakePromptWindow(ui::ButtonHandlers buttons, Clock* clock = nullptr,
                             ui::PickListQuery pickList = {});

// Runs the event loop until `form` is closed (unloaded) or hidden: a host's
// wait for a modeless window.
void RunUntilClosed(Form& form);

}  // namespace tarvonel::qt
