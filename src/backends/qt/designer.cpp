/*
 * Builds a Qt window from a form design and wires its buttons and close box to the form's event
 * sink.
 */
#include "backends/qt/designer.h"

#include "ui/form_design.h"
#include "backends/qt/window.h"

namespace tarvonel::qt {

FormPtr QtFormDesigner::CreateForm(const FormDesign& design, FormEvents& events) {
  std::vector<std::string> buttons;
  WindowDesign w = ui::WindowDesignFrom(design, buttons);

  WindowLook look;
  // A fixed border, or having neither a minimise nor a maximise button, gives the window a dialog
  // look.
  look.dialog = design.borderStyle == kBorderFixedDialog || design.borderStyle == kBorderFixedSingle ||
                (!design.minButton && !design.maxButton);
  look.centerScreen = design.centerScreen;
  look.showInTaskbar = design.showInTaskbar;
  look.icon = design.icon;
  auto form = std::make_shared<QtWindow>(std::move(w), look);
  // The handlers keep a pointer to `events`, not a copy, so the sink must outlive the window.
  FormEvents* sink = &events;
  for (const std::string& name : buttons)
    form->OnClick(name, [sink, name](QtWindow&, int16_t) { sink->Click(name); });
  form->OnClose([sink](QtWindow&) {
    sink->ClosedByUser();
    return false;
  });
  return form;
}

}  // namespace tarvonel::qt
