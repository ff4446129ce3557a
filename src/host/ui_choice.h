// The host's choice of user interface (--ui auto|qt|console) and what the
// host asks of either: installing it in the Platform bundle, the runtime's
// print dialogs, the caller's prompt window, and waiting for a window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backends/console/console.h"
#include "engine/print/print_dialogs.h"
#include "platform/forms.h"
#include "ui/caller_windows.h"

namespace tarvonel {
class ClassRegistry;
class Clock;
class Printers;
struct Platform;
}  // namespace tarvonel

namespace tarvonel::host {

enum class UiKind { Console, Qt };

// "auto" takes Qt when a display is there (DISPLAY or WAYLAND_DISPLAY), the
// console otherwise; "qt" needs a display, or QT_QPA_PLATFORM naming a
// platform; anything else is a usage error.
UiKind ChooseUi(const std::string& option);

class HostUserInterface {
 public:
  virtual ~HostUserInterface() = default;
  virtual UiKind Kind() const = 0;
  virtual void Install(Platform& platform, ClassRegistry& registry) = 0;
  virtual engine::PrintDialogs& PrintDialogs() = 0;
  // The caller's prompt window with these buttons and pick lists.
  virtual FormPtr MakePromptWindow(ui::ButtonHandlers buttons, Clock* clock,
                                   ui::PickListQuery pickList) = 0;
  // The caller's destination window for EscolheDestino.
  virtual FormPtr MakeDestinationWindow() = 0;
  // Waits until a modeless window is closed (the console's windows are done
  // when their show returns).
  virtual void RunUntilClosed(Form& form) = 0;
  // The recipient of a report sent by e-mail, asked of the user (a report
  // sent from the destination window without one); nothing when the user
  // gives up. Never empty.
  virtual std::optional<std::string> AskRecipient() = 0;
};

// `console`, `printers` and `registry` must outlive the interface.
std::unique_ptr<HostUserInterface> MakeHostUserInterface(UiKind kind, console::Console& console,
                                                         Printers& printers, ClassRegistry& registry);

}  // namespace tarvonel::host
