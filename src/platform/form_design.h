// Forms built from a design: the toolkit makes a window with its controls
// from a description, and tells the form's own code about clicks and about
// the user closing the window with its close box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace tarvonel {

enum class ControlKind { Label, TextBox, ComboBox, Button, Frame, CheckBox };

// Border styles.
inline constexpr int16_t kBorderNone = 0;
inline constexpr int16_t kBorderFixedSingle = 1;
inline constexpr int16_t kBorderSizable = 2;
inline constexpr int16_t kBorderFixedDialog = 3;

struct ControlDesign {
  ControlKind kind = ControlKind::Label;
  std::string name;
  std::string text;  // caption of labels and buttons, text of boxes
  int32_t left = 0, top = 0, width = 0, height = 0;  // twips
  int16_t tabIndex = 0;
};

struct FormDesign {
  std::string name;
  std::string caption;
  int16_t borderStyle = kBorderSizable;
  bool minButton = true;
  bool maxButton = true;
  int32_t clientWidth = 0, clientHeight = 0;  // twips
  bool centerScreen = false;
  bool showInTaskbar = true;
  // Name of the window icon among the toolkit's resources; empty for none.
  std::string icon;
  std::vector<ControlDesign> controls;
};

// What a designed form tells its own code. Handlers run on the user-interface
// thread, inside a modal Show when one is running.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Click(const std::string& /*control*/) {}
  // The user closed the window with its close box (not by Hide or Unload).
  virtual void ClosedByUser() {}
};

class FormDesigner {
 public:
  virtual ~FormDesigner() = default;
  // A new, hidden form of that design whose events go to `events`, which
  // must outlive the form.
  virtual FormPtr CreateForm(const FormDesign& design, FormEvents& events) = 0;
};

}  // namespace tarvonel
