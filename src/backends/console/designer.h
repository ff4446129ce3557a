// Designed forms on the console: a window built from a form design whose
// button presses and closing go to the form's own code. A design with one
// drop-down list and its confirm and cancel buttons (the printer choice)
// asks one question: the items numbered, the current one marked, Enter
// confirms it, a number picks another, "c" or Esc cancels.
#pragma once

#include <string>
#include <vector>

#include "backends/console/console.h"
#include "backends/console/window.h"
#include "platform/form_design.h"

namespace tarvonel::console {

class ConsoleFormDesigner : public FormDesigner {
 public:
  explicit ConsoleFormDesigner(Console& console) : console_(console) {}
  // The list of a designed form takes the printer given in advance.
  FormPtr CreateForm(const FormDesign& design, FormEvents& events) override;

 private:
  Console& console_;
};

}  // namespace tarvonel::console
