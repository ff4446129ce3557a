/*
 * Turns a form design into a console window. Button clicks and the user's closing are forwarded to
 * the form's event sink.
 */
#include "backends/console/designer.h"

#include <algorithm>

#include "backends/console/window.h"
#include "ui/form_design.h"

namespace tarvonel::console {

FormPtr ConsoleFormDesigner::CreateForm(const FormDesign& design, FormEvents& events) {
  std::vector<std::string> buttons;
  WindowDesign w = ui::WindowDesignFrom(design, buttons);
  // The list of the design takes the printer given in advance.
  std::vector<std::pair<std::string, std::string>> presets;
  // Every combo box in the design gets the printer given in advance as its preset, keyed by its
  // control name.
  if (!console_.Answers().printer.empty())
    for (const ControlDesign& c : design.controls)
      if (c.kind == ControlKind::ComboBox) presets.emplace_back(c.name, console_.Answers().printer);

  auto form = std::make_shared<ConsoleWindow>(console_, std::move(w));
  form->Presets(std::move(presets), std::string());
  // The sink is kept as a pointer, so `events` must outlive the returned form and its handlers.
  FormEvents* sink = &events;
  for (const std::string& name : buttons)
    form->OnClick(name, [sink, name](ConsoleWindow&) { sink->Click(name); });
  form->OnClose([sink](ConsoleWindow&) {
    sink->ClosedByUser();
    return false;
  });
  return form;
}

}  // namespace tarvonel::console
