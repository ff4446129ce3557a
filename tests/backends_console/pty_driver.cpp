// A small program on the process's own terminal: the printer choice as a
// designed form, then a message box. Run by the pseudo-terminal test.
#include <iostream>

#include "backends/console/designer.h"
#include "backends/console/message_boxes.h"

using namespace tarvonel;
using namespace tarvonel::console;

namespace {

struct Events : FormEvents {
  void Click(const std::string& control) override {
    confirmed = control == "btConfirma";
    form->Hide();
  }
  FormPtr form;
  bool confirmed = false;
};

}  // namespace

int main() {
  auto console = Console::Standard();
  ConsoleFormDesigner designer(*console);
  FormDesign d;
  d.name = "frmSelPrinter";
  d.caption = "Seleção de Impressora";
  d.controls = {{ControlKind::Label, "Label1", "Impressora:", 105, 330, 1215, 285, 0},
                {ControlKind::ComboBox, "ComboBox1", "", 1200, 300, 4200, 315, 1},
                {ControlKind::Button, "btConfirma", "Confirma", 60, 1155, 1305, 480, 2},
                {ControlKind::Button, "btCancelar", "Cancela", 1425, 1155, 1305, 480, 3}};
  Events events;
  // The form is stored before it is shown, because Click hides it through this pointer.
  events.form = designer.CreateForm(d, events);
  ControlPtr list = events.form->GetControl("ComboBox1");
  for (const char* p : {"Alfa", "Beta", "Gama"}) list->AddItem(p);
  // Preselects the second item, Beta, which the dialog proposes.
  list->ListIndex(1);
  events.form->Show(kModal);
  const std::string chosen = events.confirmed ? "ESCOLHA=" + list->Text() : "CANCELADO";
  ConsoleMessageBoxes(*console).Show(chosen, msgbox::kInformation, "");
  // Writes fixed markers and the outcome on their own lines for the pseudo-terminal test to find.
  std::cout << "INTERACTIVO=" << (console->Interactive() ? 1 : 0) << "\n" << chosen << "\nFIM" << std::endl;
  return 0;
}
