// Designed forms as Qt windows: the design's border, buttons of the title
// bar, taskbar entry and centring; the first button in tab order is pressed
// by Enter, a cancel button by Esc; clicks and the close box go to the
// form's own code.
#pragma once

#include "platform/form_design.h"

namespace tarvonel::qt {

class QtFormDesigner : public FormDesigner {
 public:
  FormPtr CreateForm(const FormDesign& design, FormEvents& events) override;
};

}  // namespace tarvonel::qt
