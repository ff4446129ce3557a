#include "host/ui_choice.h"

#include <cstdlib>
#include <iostream>

#include "backends/console/console_ui.h"
#include "backends/qt/application.h"
#include "backends/qt/qt_ui.h"
#include "core/class_registry.h"
#include "host/command_line.h"
#include "host/language.h"
#include "host/window_positions.h"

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
  reportrt::PrintDialogs& PrintDialogs() override { return ui_.printDialogs; }
  FormPtr MakePromptWindow(console::ButtonHandlers buttons, Clock* clock,
                           console::PickListQuery pickList) override {
    return console::MakePromptWindow(ui_.console, std::move(buttons), clock, std::move(pickList));
  }
  FormPtr MakeDestinationWindow() override { return console::MakeDestinationWindow(ui_.console); }
  void RunUntilClosed(Form&) override {}

 private:
  console::ConsoleUserInterface ui_;
};

class QtHostUi : public HostUserInterface {
 public:
  QtHostUi(Printers& printers, ClassRegistry& registry) : ui_(printers, &registry) {}
  UiKind Kind() const override { return UiKind::Qt; }
  void Install(Platform& platform, ClassRegistry& registry) override {
    ui_.Install(platform, registry);
    platform_ = &platform;
    // The viewer opens where the user left it, at least 300 x 200 pixels.
    ui_.viewers.OnPlacement([&platform](Form& w, bool opening) {
      PlaceWindow(platform, w, "frmDocCrystal", opening, 4500, 3000);
    });
  }
  reportrt::PrintDialogs& PrintDialogs() override { return ui_.printDialogs; }
  FormPtr MakePromptWindow(console::ButtonHandlers buttons, Clock* clock,
                           console::PickListQuery pickList) override {
    auto window = qt::MakePromptWindow(std::move(buttons), clock, std::move(pickList));
    if (platform_ != nullptr) {
      // Placed where it was, never smaller than its rows need.
      const Platform* platform = platform_;
      window->OnPlacement([platform](qt::QtWindow& w, bool opening) {
        PlaceWindow(*platform, w, "frmPedidos", opening, w.Width(), w.Height());
      });
    }
    return window;
  }
  FormPtr MakeDestinationWindow() override { return qt::MakeDestinationWindow(); }
  void RunUntilClosed(Form& form) override { qt::RunUntilClosed(form); }

 private:
  qt::QtUserInterface ui_;
  const Platform* platform_ = nullptr;
};

}  // namespace

UiKind ChooseUi(const std::string& option) {
  if (option == "console") return UiKind::Console;
  if (option == "auto") return qt::DisplayAvailable() ? UiKind::Qt : UiKind::Console;
  if (option == "qt") {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!qt::DisplayAvailable() && (platform == nullptr || *platform == '\0'))
      throw UsageError(Tr("--ui qt precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY)",
                          "--ui qt needs a display (DISPLAY or WAYLAND_DISPLAY)"));
    return UiKind::Qt;
  }
  throw UsageError(Tr("interface desconhecida '" + option + "' (auto, qt, console)",
                      "unknown user interface '" + option + "' (auto, qt, console)"));
}

std::unique_ptr<HostUserInterface> MakeHostUserInterface(UiKind kind, console::Console& console,
                                                         Printers& printers, ClassRegistry& registry) {
  if (kind == UiKind::Qt) return std::make_unique<QtHostUi>(printers, registry);
  return std::make_unique<ConsoleHostUi>(console, printers);
}

}  // namespace tarvonel::host
