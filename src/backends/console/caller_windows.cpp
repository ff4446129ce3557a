/*
 * Builds the caller's two windows on the console from the plans the ui layer supplies. Each plan's
 * design becomes a ConsoleWindow, and the plan's click handlers and close handler are wired onto
 * it. The destination window is then preset from the answers given in advance. The prompt window
 * can gain a numbered chooser for text rows that have a pick list, drawing its values from the
 * query.
 */
#include "backends/console/caller_windows.h"

#include "core/text.h"

namespace tarvonel::console {

ConsoleWindowPtr MakeDestinationWindow(Console& console) {
  ui::CallerWindowPlan plan = ui::DestinationWindowPlan();
  auto window = std::make_shared<ConsoleWindow>(console, std::move(plan.design));
  for (auto& [name, handler] : plan.clicks)
    window->OnClick(name, [handler = handler](ConsoleWindow& w) { handler(w); });
  window->OnClose([onClose = plan.onClose](ConsoleWindow& w) { return onClose(w); });

  const ConsoleAnswers& a = console.Answers();
  std::vector<std::pair<std::string, std::string>> values;
  // Copies given in advance fill the NumeroVias row as text, so 3 becomes "3".
  if (a.copies) values.emplace_back("NumeroVias", std::to_string(*a.copies));
  std::string button;
  if (a.destination) {
    button = ui::DestinationButton(*a.destination);
    // A destination that names no button still leaves a non-empty button text, so the preset is
    // passed on rather than dropped; for example, 9 gives "destino 9".
    if (button.empty()) button = "destino " + std::to_string(*a.destination);  // names no button: refused
  }
  window->Presets(std::move(values), std::move(button));
  return window;
}

ConsoleWindowPtr MakePromptWindow(Console& console, ButtonHandlers buttons, Clock* clock,
                                  PickListQuery pickList) {
  ui::CallerWindowPlan plan = ui::PromptWindowPlan(std::move(buttons), ui::Today(clock));
  auto window = std::make_shared<ConsoleWindow>(console, std::move(plan.design));
  for (auto& [name, handler] : plan.clicks)
    window->OnClick(name, [handler = handler](ConsoleWindow& w) { handler(w); });
  if (pickList) {
    Console* c = &console;
    // Lists the items numbered from 1, with the current one starred, then asks until it gets a
    // valid number. Enter, Esc or the end of the input yield nullopt, which keeps the field as it
    // is.
    auto chooser = [c](const std::string& title, const std::vector<std::string>& items,
                       const std::string& current) -> std::optional<std::string> {
      c->Line(title + ":");
      if (items.empty()) {
        c->Line("    (lista vazia)");
        return std::nullopt;
      }
      for (size_t i = 0; i < items.size(); ++i)
        c->Line(std::string(items[i] == current ? "  * " : "    ") + std::to_string(i + 1) + ") " + items[i]);
      for (;;) {
        const Reply r = c->Ask("Número [Enter = manter]: ");
        if (r.kind != Reply::Text || text::Trim(r.text).empty()) return std::nullopt;
        // ParseChoice only returns 1..size, so n - 1 is a valid index; "2" among three items
        // returns items[1].
        if (auto n = ParseChoice(r.text, static_cast<int32_t>(items.size()))) return items[*n - 1];
        c->Line("Opção inválida: " + r.text);
      }
    };
    // Only rows named txtCampo (in any letter case) whose index has a pick list get the chooser;
    // other rows keep their normal input.
    window->OnPickList([](ConsoleWindow& w, ControlModel& field) {
      return text::EqualsIgnoreCase(field.Name(), "txtCampo") && ui::HasPickList(w, field.Index()); },
      [pickList, chooser](ConsoleWindow& w, ControlModel& field) {
        ui::PickIntoRow(w, field.Index(), pickList, chooser);
      });
  }
  return window;
}

}  // namespace tarvonel::console
