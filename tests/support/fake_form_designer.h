// A form designer that builds FakeForms from a design and lets a test act as
// the user: `onShow` runs inside a modal Show, where the test can select a
// list entry and "press" a button through Click.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/form_design.h"
#include "support/fake_forms.h"

namespace tarvonel::testing {

class FakeFormDesigner : public FormDesigner {
 public:
  explicit FakeFormDesigner(CallLog& log) : log_(log) {}

  FormPtr CreateForm(const FormDesign& design, FormEvents& events) override {
    log_.Add("CreateForm(" + design.name + ")");
    auto form = std::make_shared<FakeForm>(log_, design.name);
    form->caption = design.caption;
    form->borderStyle = design.borderStyle;
    form->loaded = false;
    for (const ControlDesign& c : design.controls) {
      auto control = form->AddControl(c.name);
      control->left = c.left;
      control->top = c.top;
      control->width = c.width;
      control->height = c.height;
      control->tabIndex = c.tabIndex;
      control->caption = c.text;
    }
    designs.push_back(design);
    forms.push_back(form);
    FormEvents* sink = &events;
    form->onShow = [this, sink, raw = form.get()](int32_t modal) {
      if (onShow) onShow(*raw, *sink, modal);
    };
    return form;
  }

  // Runs inside Show: the user's actions.
  std::function<void(FakeForm& form, FormEvents& events, int32_t modal)> onShow;
  std::vector<FormDesign> designs;
  std::vector<std::shared_ptr<FakeForm>> forms;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
