/*
 * Picks and builds the user interface the host runs with. ChooseUi turns the --ui option into a
 * UiKind, checking the environment for a display. MakeHostUserInterface then builds either the
 * console interface defined here or one made by the Qt module. LoadQtModule loads that module when
 * it is needed, and a failure to load becomes a HostFailure. The desktop and design commands are
 * handed whole to that module.
 */
#include "host/ui_choice.h"

#include <cstdlib>
#include <iostream>

#include "backends/console/caller_windows.h"
#include "backends/console/console_ui.h"
#include "core/class_registry.h"
#include "host/command_line.h"
#include "host/language.h"
#include "core/modules.h"
#include "core/text.h"
#include "host/qt_module.h"

namespace tarvonel::host {

namespace {

class ConsoleHostUi : public HostUserInterface {
 public:
  ConsoleHostUi(console::Console& c, Printers& printers) : ui_(c, printers) {
    // Without a terminal standard output carries what was produced: where
    // the preview's page is.
    if (!c.Interactive()) ui_.viewers.OnPageShown([](const std::string& line) { std::cout << line << "\n"; });
  }
  UiKind Kind() const override { return UiKind::Console; }
  void Install(Platform& platform, ClassRegistry& registry) override { ui_.Install(platform, registry); }
  engine::PrintDialogs& PrintDialogs() override { return ui_.printDialogs; }
  FormPtr MakePromptWindow(ui::ButtonHandlers buttons, Clock* clock,
                           ui::PickListQuery pickList) override {
    return console::MakePromptWindow(ui_.console, std::move(buttons), clock, std::move(pickList));
  }
  FormPtr MakeDestinationWindow() override { return console::MakeDestinationWindow(ui_.console); }
  // The console version has nothing to wait for and returns at once.
  void RunUntilClosed(Form&) override {}
  // Asks until a non-blank address is typed; blank or space-only text asks again. Any reply that
  // is not text gives up with nullopt.
  std::optional<std::string> AskRecipient() override {
    for (;;) {
      const console::Reply r = ui_.console.Ask(Tr("Enviar para (endereço de correio): ", "Send to (e-mail address): "));
      if (r.kind != console::Reply::Text) return std::nullopt;
      const std::string to = text::Trim(r.text);
      if (!to.empty()) return to;
    }
  }

 private:
  console::ConsoleUserInterface ui_;
};

// A display for Qt: X11 or Wayland.
bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

UiKind ChooseUi(const std::string& option) {
  if (option == "console") return UiKind::Console;
  // auto falls back to the console when neither display variable is set, instead of failing.
  if (option == "auto") return DisplayAvailable() ? UiKind::Qt : UiKind::Console;
  if (option == "qt") {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An explicit qt also passes without a display when QT_QPA_PLATFORM is set and non-empty.
    if (!DisplayAvailable() && (platform == nullptr || *platform == '\0'))
      throw UsageError(Tr("--ui qt precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY)",
                          "--ui qt needs a display (DISPLAY or WAYLAND_DISPLAY)"));
    return UiKind::Qt;
  }
  // Matching is exact, so "Console" or "QT" falls through to this error.
  throw UsageError(Tr("interface desconhecida '" + option + "' (auto, qt, console)",
                      "unknown user interface '" + option + "' (auto, qt, console)"));
}

const QtModule& LoadQtModule() {
  try {
    // A ModuleError becomes a kFailure HostFailure naming the module's path, with the reason in
    // English when English() holds.
    return LoadModule<QtModule>("qt");
  } catch (const ModuleError& e) {
    throw HostFailure(Outcome::kFailure,
                      Tr("as janelas Qt precisam do módulo ", "the Qt windows need the module ") + e.Path() + ": " +
                          (English() ? e.ReasonEnglish() : e.Reason()));
  }
}

std::unique_ptr<HostUserInterface> MakeHostUserInterface(UiKind kind, console::Console& console,
                                                         Printers& printers, ClassRegistry& registry) {
  // makeUi's raw pointer is wrapped in unique_ptr, so the returned interface owns it.
  if (kind == UiKind::Qt) return std::unique_ptr<HostUserInterface>(LoadQtModule().makeUi(printers, registry));
  return std::make_unique<ConsoleHostUi>(console, printers);
}

// The desktop is Qt windows through and through: it lives in the module.
Outcome Desktop(const Args& args, const GlobalOptions& global) { return LoadQtModule().desktop(args, global); }
// Like Desktop, design needs the module and fails with LoadQtModule's HostFailure when it cannot
// be loaded.
Outcome Design(const Args& args, const GlobalOptions& global) { return LoadQtModule().design(args, global); }

}  // namespace tarvonel::host
