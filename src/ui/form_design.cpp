/*
 * Converts a designed form into the WindowDesign the forms model builds windows from, copying its
 * size, caption, border and each control's geometry and tab index. The design's text becomes the
 * text of a text box, the caption of other kinds, and neither for a combo box. Buttons are marked
 * as default or cancel, and their names are appended to the caller's list.
 */
#include "ui/form_design.h"

#include "core/text.h"

namespace tarvonel::ui {

namespace {

Kind KindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return Kind::Label;
    case ControlKind::TextBox: return Kind::TextBox;
    case ControlKind::ComboBox: return Kind::ComboBox;
    case ControlKind::Button: return Kind::Button;
    case ControlKind::Frame: return Kind::Frame;
    case ControlKind::CheckBox: return Kind::CheckBox;
  }
  // Kind values outside the listed cases fall back to Label.
  return Kind::Label;
}

bool LooksLikeCancel(const ControlDesign& c) {
  // A match anywhere in either the name or the text counts.
  return text::InStr(1, c.name, "cancel", true) > 0 || text::InStr(1, c.text, "cancel", true) > 0;
}

}  // namespace

WindowDesign WindowDesignFrom(const FormDesign& design, std::vector<std::string>& buttons) {
  WindowDesign w;
  w.name = design.name;
  w.caption = design.caption;
  w.width = design.clientWidth;
  w.height = design.clientHeight;
  w.borderStyle = design.borderStyle;

  const ControlDesign* first = nullptr;  // the first button in tab order is the default
  // A strictly lower tab index is needed, so on ties the earlier button in design order wins; with
  // no buttons there is no default.
  for (const ControlDesign& c : design.controls)
    if (c.kind == ControlKind::Button && (first == nullptr || c.tabIndex < first->tabIndex)) first = &c;

  for (const ControlDesign& c : design.controls) {
    ControlDef s;
    s.kind = KindOf(c.kind);
    s.name = c.name;
    if (c.kind == ControlKind::TextBox) s.text = c.text;
    else if (c.kind != ControlKind::ComboBox) s.caption = c.text;
    s.left = c.left;
    s.top = c.top;
    s.width = c.width;
    s.height = c.height;
    s.tabIndex = c.tabIndex;
    if (c.kind == ControlKind::Button) {
      s.isDefault = &c == first;
      // The default button is never also the cancel one, even when its name says cancel.
      s.isCancel = !s.isDefault && LooksLikeCancel(c);
      // Appended in design order, without clearing what the list already held.
      buttons.push_back(c.name);
    }
    w.controls.push_back(std::move(s));
  }
  return w;
}

}  // namespace tarvonel::ui
