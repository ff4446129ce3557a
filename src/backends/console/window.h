// Console windows: a form built from a design of controls, control arrays and
// properties of its own, that a host hands to the report job as the caller's
// window, and on which designed dialogs are built.
//
// Showing a window (modal or modeless: a console shows one thing at a time)
// asks one question per visible row, in the order of the rows on the window,
// showing each row's content; then the user picks a button and its handler
// runs. While the window stays shown after that, it asks again. Esc or the
// end of the input closes the window as its close box would.
//
// Without a terminal nothing is asked: the rows take the answers given in
// advance, the button given in advance (else the default one) is pressed,
// and a window still shown after it is closed, so a script never hangs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backends/console/console.h"
#include "platform/forms.h"
#include "ui/control_model.h"
#include "ui/window_design.h"

namespace tarvonel::console {

// The console draws the forms model as rows of questions.
using ui::ControlArrayModel;
using ui::ControlArrayModelPtr;
using ui::ControlDef;
using ui::ControlModel;
using ui::ControlModelPtr;
using ui::InputRule;
using ui::Kind;
using ui::WindowDesign;

class ConsoleWindow : public Form {
 public:
  using Handler = std::function<void(ConsoleWindow&)>;
  // Runs when the user closes the window; true keeps it loaded (hidden),
  // false lets it unload as a closed window does.
  using CloseHandler = std::function<bool(ConsoleWindow&)>;

  // The console must outlive the window.
  ConsoleWindow(Console& console, WindowDesign design);

  // What the window's own code does when a button is pressed; a button
  // without a handler does nothing.
  void OnClick(const std::string& button, Handler handler);
  void OnClose(CloseHandler handler);
  // A pick list for text fields: `offers` tells whether a field has one,
  // `pick` lets the user pick into it. A row that offers one takes "?".
  using PickOffer = std::function<bool(ConsoleWindow&, ControlModel& field)>;
  using PickHandler = std::function<void(ConsoleWindow&, ControlModel& field)>;
  void OnPickList(PickOffer offers, PickHandler pick);
  // Answers for this window in place of the console's rows and button.
  void Presets(std::vector<std::pair<std::string, std::string>> values, std::string button);

  // --- Dispatch: the properties of the design, and Caption ---
  Variant Get(const Member& member, std::span<const Variant> args = {}) override;
  void Put(const Member& member, const Variant& value, std::span<const Variant> args = {}) override;
  Variant Call(const Member& member, std::span<Variant> args = {}) override;

  // --- Form: every member but Loaded and Visible loads the window first ---
  std::string Name() override { return design_.name; }
  std::string Caption() override;
  void Caption(const std::string& value) override;
  int32_t Left() override;
  void Left(int32_t value) override;
  int32_t Top() override;
  void Top(int32_t value) override;
  int32_t Width() override;
  void Width(int32_t value) override;
  int32_t Height() override;
  void Height(int32_t value) override;
  int32_t ScaleWidth() override;
  int32_t ScaleHeight() override;
  bool Visible() override { return loaded_ && visible_; }
  int16_t BorderStyle() override;
  void BorderStyle(int16_t value) override;
  ObjectPtr Icon() override;
  void Icon(const ObjectPtr& value) override;
  void Show(int32_t modal = kModeless, const FormPtr& owner = nullptr) override;
  void Hide() override { visible_ = false; }
  void Unload() override;
  bool Loaded() override { return loaded_; }
  void Refresh() override {}
  ControlPtr GetControl(const std::string& name) override;
  ControlArrayPtr GetControlArray(const std::string& name) override;

 private:
  struct State {
    std::string caption;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int16_t borderStyle = 2;
    ObjectPtr icon;
    std::map<std::string, ControlModelPtr> controls;      // upper-cased name
    std::map<std::string, ControlArrayModelPtr> arrays;   // upper-cased name
    std::vector<std::pair<std::string, Variant>> properties;
  };
  struct Row {
    ControlModelPtr field;
    std::string label;
  };

  State& Loaded_();
  std::vector<ControlModelPtr> AllControls();
  bool ShownOnScreen(const ControlModelPtr& control);
  std::vector<Row> Rows();
  std::vector<ControlModelPtr> Buttons();
  std::string LabelOf(const ControlModelPtr& field, const std::vector<ControlModelPtr>& all);

  void Interact();
  // One pass: false when the window was closed or nothing more can happen.
  bool AskOnce();
  bool ApplyPresets(const std::vector<Row>& rows);
  bool AskRow(const Row& row);
  bool AskCompact(const Row& row, const std::vector<ControlModelPtr>& buttons);
  ControlModelPtr DefaultButton(const std::vector<ControlModelPtr>& buttons);
  ControlModelPtr FindButton(const std::vector<ControlModelPtr>& buttons, const std::string& key);
  void Press(const ControlModelPtr& button);
  void CloseByUser();
  void PrintList(const ControlModelPtr& list);

  Console& console_;
  WindowDesign design_;
  State state_;
  bool loaded_ = false;
  bool visible_ = false;
  bool interacting_ = false;
  std::map<std::string, Handler> clicks_;  // upper-cased button name
  CloseHandler onClose_;
  PickOffer pickOffer_;
  PickHandler pick_;
  std::vector<std::pair<std::string, std::string>> presetValues_;
  std::string presetButton_;
};

using ConsoleWindowPtr = std::shared_ptr<ConsoleWindow>;

// Sets a row control from an answer typed by the user or given in advance.
// Empty text on success, else what is wrong with the answer. `""` empties a
// text box or a multi-choice row.
std::string SetFromText(ControlModel& control, const std::string& answer, const Regional& regional);

// The console has no queue of window events: windows do their work while
// they are shown. Processing events only flushes the output.
class ConsoleForms : public Forms {
 public:
  explicit ConsoleForms(Console& console) : console_(console) {}
  void DoEvents() override;

 private:
  Console& console_;
};

}  // namespace tarvonel::console
