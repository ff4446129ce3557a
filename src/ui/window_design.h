// What a window is made of, for every toolkit: its controls in twips, as
// the caller windows and designed forms describe them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/variant.h"

namespace tarvonel::ui {

enum class Kind { Label, TextBox, DatePicker, CheckBox, ComboBox, ListBox, Frame, Button };

// How a text box's entry is checked before it is taken.
enum class InputRule { Any, PositiveWholeNumber };

// What a control is made from, and what Unload brings it back to.
struct ControlDef {
  Kind kind = Kind::Label;
  std::string name;
  std::string caption;  // labels, frames, check boxes, buttons
  std::string text;     // text boxes
  std::string container;  // the frame holding it; empty for the window
  int32_t left = 0, top = 0, width = 1200, height = 315;
  int16_t tabIndex = 0;
  bool visible = true;
  bool enabled = true;
  std::vector<std::string> items;  // lists
  Variant value;  // check boxes and date pickers; empty: unticked, no date
  bool isDefault = false;  // buttons: Enter presses it
  bool isCancel = false;   // buttons: the cancel key presses it
  InputRule rule = InputRule::Any;
};

struct WindowDesign {
  std::string name;
  std::string caption;
  int32_t width = 6000, height = 4000;  // twips
  int16_t borderStyle = 2;
  std::vector<ControlDef> controls;  // single controls
  std::vector<ControlDef> arrays;    // element 0 of each control array
  // The window's own late-bound properties and their values at load.
  std::vector<std::pair<std::string, Variant>> properties;
};

}  // namespace tarvonel::ui
