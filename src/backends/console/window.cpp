/*
 * Runs a designed form as a console dialogue. Field values are asked line by line and buttons are
 * chosen by number or name. A window's State is built lazily from its design by Loaded_, and
 * Unload throws that State away. Show starts Interact, which repeats AskOnce while the window
 * stays loaded and visible. AskOnce gathers the visible input rows in screen order, each labelled
 * by the nearest label to its left. It applies the preset answers, asks each row through
 * SetFromText, and presses the chosen button's registered handler. Without a terminal, the presets
 * and the default button are taken and the window closes after one pass.
 */
#include "backends/console/window.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::console {

namespace {

constexpr char kSource[] = "ConsoleWindow";
constexpr int32_t kSameRow = 60;  // twips of tolerance between a label and its field
// Typing two double quotes clears a text box or a list selection, since an empty line keeps the
// value shown.
constexpr char kEmptyAnswer[] = "\"\"";

bool IsInput(Kind kind) {
  return kind == Kind::TextBox || kind == Kind::DatePicker || kind == Kind::CheckBox ||
         kind == Kind::ComboBox || kind == Kind::ListBox;
}

// Removes trailing colons and blanks, so "Nome: " and "Nome:" both become "Nome".
std::string CleanLabel(const std::string& caption) {
  std::string t = text::Trim(caption);
  while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.pop_back();
  return t;
}

// Splits at any of `separators`, trimming the pieces and dropping empty ones.
std::vector<std::string> Pieces(const std::string& s, const std::string& separators) {
  // For example, "1, 3  4" split at ", " gives "1", "3" and "4".
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (separators.find(c) != std::string::npos) {
      if (!text::Trim(cur).empty()) out.push_back(text::Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!text::Trim(cur).empty()) out.push_back(text::Trim(cur));
  return out;
}

// An item of a list named by its number (from 1) or its text.
int FindItem(ControlModel& list, const std::string& key) {
  // The number is tried first, so on a list whose item texts are numbers, "2" picks the second
  // item, not the item with text "2".
  const int16_t count = list.ListCount();
  if (auto n = ParseChoice(key, count)) return *n - 1;
  for (int16_t i = 0; i < count; ++i)
    if (text::EqualsIgnoreCase(list.List(i), text::Trim(key))) return i;
  return -1;
}

}  // namespace

// Sets the control from a typed answer. It returns an empty string on success, or a message with
// the answer, in which case the control is left as it was.
std::string SetFromText(ControlModel& control, const std::string& answer, const Regional& regional) {
  const std::string t = text::Trim(answer);
  switch (control.ControlKind()) {
    case Kind::TextBox:
      if (t == kEmptyAnswer) {
        control.Text(std::string());
        return {};
      }
      // A positive whole number must be 1 to 32767. For example, "0" and "40000" are refused and
      // "12" is kept trimmed, while other text boxes keep the answer untrimmed.
      if (control.Rule() == InputRule::PositiveWholeNumber && !ParseChoice(t, 32767))
        return "Indique um número inteiro de 1 a 32767: " + answer;
      control.Text(control.Rule() == InputRule::PositiveWholeNumber ? t : answer);
      return {};
    case Kind::DatePicker: {
      Date d;
      if (!regional.ParseDate(t, d)) return "Data inválida: " + answer;
      control.Value(Variant(d));
      return {};
    }
    case Kind::CheckBox: {
      const std::string v = text::LCase(t);
      // Portuguese and English words, 1/0 and "x" are accepted, after lower-casing.
      if (v == "s" || v == "sim" || v == "1" || v == "x" || v == "verdadeiro" || v == "true") {
        control.Value(Variant(kChecked));
        return {};
      }
      if (v == "n" || v == "não" || v == "nao" || v == "0" || v == "falso" || v == "false") {
        control.Value(Variant(kUnchecked));
        return {};
      }
      return "Responda s (sim) ou n (não): " + answer;
    }
    case Kind::ComboBox: {
      const int i = FindItem(control, t);
      if (i < 0) return "Opção inexistente: " + answer;
      control.ListIndex(static_cast<int16_t>(i));
      return {};
    }
    case Kind::ListBox: {
      std::vector<int> chosen;
      if (t != kEmptyAnswer) {
        // Numbers may also be separated by commas or blanks; item texts by "|".
        const bool numbers = t.find_first_not_of("0123456789, ") == std::string::npos;
        for (const std::string& piece : Pieces(t, numbers ? ", " : "|")) {
          const int i = FindItem(control, piece);
          if (i < 0) return "Opção inexistente: " + piece;
          chosen.push_back(i);
        }
      }
      // Every selection is cleared before the new one is set, so the answer replaces the selection
      // instead of adding to it. A bad piece returns before anything is cleared.
      for (int16_t i = 0, n = control.ListCount(); i < n; ++i) control.Selected(i, false);
      for (int i : chosen) control.Selected(static_cast<int16_t>(i), true);
      // The first chosen item becomes the current one. Clearing with "" leaves ListIndex as it
      // was.
      if (!chosen.empty()) control.ListIndex(static_cast<int16_t>(chosen.front()));
      return {};
    }
    default:
      return "Campo sem valor: " + control.Who();
  }
}

// The console's preset answers are copied at construction, and Presets replaces them later.
ConsoleWindow::ConsoleWindow(Console& console, WindowDesign design)
    : console_(console), design_(std::move(design)) {
  presetValues_ = console_.Answers().values;
  presetButton_ = console_.Answers().button;
}

void ConsoleWindow::OnClick(const std::string& button, Handler handler) {
  // Stored under the upper-cased name, as Press looks it up, so button names match ignoring case.
  clicks_[text::UCase(button)] = std::move(handler);
}

void ConsoleWindow::OnClose(CloseHandler handler) { onClose_ = std::move(handler); }

void ConsoleWindow::OnPickList(PickOffer offers, PickHandler pick) {
  pickOffer_ = std::move(offers);
  pick_ = std::move(pick);
}

void ConsoleWindow::Presets(std::vector<std::pair<std::string, std::string>> values, std::string button) {
  presetValues_ = std::move(values);
  presetButton_ = std::move(button);
}

// Every member goes through this method, so touching any property of an unloaded window rebuilds
// it from the design, hidden.
ConsoleWindow::State& ConsoleWindow::Loaded_() {
  if (loaded_) return state_;
  State s;
  s.caption = design_.caption;
  s.width = design_.width;
  s.height = design_.height;
  s.borderStyle = design_.borderStyle;
  for (const ControlDef& c : design_.controls)
    s.controls[text::UCase(c.name)] = std::make_shared<ControlModel>(c, -1, console_.regional());
  for (const ControlDef& c : design_.arrays)
    s.arrays[text::UCase(c.name)] = std::make_shared<ControlArrayModel>(c, console_.regional());
  s.properties = design_.properties;
  state_ = std::move(s);
  loaded_ = true;
  visible_ = false;
  return state_;
}

// --- Dispatch ------------------------------------------------------------------

Variant ConsoleWindow::Get(const Member& member, std::span<const Variant>) {
  // Only named members are served: Caption, Name, and then the design's extra properties, ignoring
  // case. Anything else raises.
  if (!member.IsId()) {
    if (text::EqualsIgnoreCase(member.Name(), "Caption")) return Variant(Caption());
    if (text::EqualsIgnoreCase(member.Name(), "Name")) return Variant(Name());
    for (const auto& [name, value] : Loaded_().properties)
      if (text::EqualsIgnoreCase(name, member.Name())) return value;
  }
  Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(),
        kSource);
}

void ConsoleWindow::Put(const Member& member, const Variant& value, std::span<const Variant>) {
  if (!member.IsId()) {
    if (text::EqualsIgnoreCase(member.Name(), "Caption")) {
      Caption(CStr(value, console_.regional()));
      return;
    }
    // Only properties the design declared can be overwritten. An unknown name raises instead of
    // being added.
    for (auto& [name, stored] : Loaded_().properties) {
      if (text::EqualsIgnoreCase(name, member.Name())) {
        stored = value;
        return;
      }
    }
  }
  Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(),
        kSource);
}

Variant ConsoleWindow::Call(const Member& member, std::span<Variant>) {
  Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(),
        kSource);
}

// --- Form ------------------------------------------------------------------------

std::string ConsoleWindow::Caption() { return Loaded_().caption; }
void ConsoleWindow::Caption(const std::string& value) { Loaded_().caption = value; }
int32_t ConsoleWindow::Left() { return Loaded_().left; }
void ConsoleWindow::Left(int32_t value) { Loaded_().left = value; }
int32_t ConsoleWindow::Top() { return Loaded_().top; }
void ConsoleWindow::Top(int32_t value) { Loaded_().top = value; }
int32_t ConsoleWindow::Width() { return Loaded_().width; }
void ConsoleWindow::Width(int32_t value) {
  if (value < 0) Raise(err::kInvalidPropertyValue, kSource);
  Loaded_().width = value;
}
int32_t ConsoleWindow::Height() { return Loaded_().height; }
void ConsoleWindow::Height(int32_t value) {
  if (value < 0) Raise(err::kInvalidPropertyValue, kSource);
  Loaded_().height = value;
}
// A console window has no border or title bar of its own.
int32_t ConsoleWindow::ScaleWidth() { return Loaded_().width; }
int32_t ConsoleWindow::ScaleHeight() { return Loaded_().height; }
int16_t ConsoleWindow::BorderStyle() { return Loaded_().borderStyle; }
void ConsoleWindow::BorderStyle(int16_t value) {
  // Only border styles 0 to 5 are accepted.
  if (value < 0 || value > 5) Raise(err::kInvalidPropertyValue, kSource);
  Loaded_().borderStyle = value;
}
ObjectPtr ConsoleWindow::Icon() { return Loaded_().icon; }
void ConsoleWindow::Icon(const ObjectPtr& value) { Loaded_().icon = value; }

// The State is dropped, so values changed at run time are lost and the next access reloads the
// design's values.
void ConsoleWindow::Unload() {
  loaded_ = false;
  visible_ = false;
  state_ = State();
}

ControlPtr ConsoleWindow::GetControl(const std::string& name) {
  State& s = Loaded_();
  auto it = s.controls.find(text::UCase(name));
  if (it == s.controls.end())
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
  return it->second;
}

ControlArrayPtr ConsoleWindow::GetControlArray(const std::string& name) {
  State& s = Loaded_();
  auto it = s.arrays.find(text::UCase(name));
  if (it == s.arrays.end())
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
  return it->second;
}

void ConsoleWindow::Show(int32_t, const FormPtr&) {
  Loaded_();
  visible_ = true;
  // Shown again from its own button: the running pass goes on with it.
  if (interacting_) return;
  Interact();
}

// --- What the user sees ------------------------------------------------------------

std::vector<ControlModelPtr> ConsoleWindow::AllControls() {
  // Plain controls come first in upper-case name order, then each array's elements.
  std::vector<ControlModelPtr> all;
  for (const auto& [name, c] : state_.controls) all.push_back(c);
  for (const auto& [name, a] : state_.arrays)
    for (const auto& [index, c] : a->Elements()) all.push_back(c);
  return all;
}

// A control counts as shown only when it and every container found above it are visible. A
// container name that is not a control ends the walk as shown. After 16 levels the walk stops and
// counts the control as shown, which also ends a loop of containers.
bool ConsoleWindow::ShownOnScreen(const ControlModelPtr& control) {
  ControlModelPtr c = control;
  for (int depth = 0; c != nullptr && depth < 16; ++depth) {
    if (!c->Visible()) return false;
    const std::string& container = c->Def().container;
    if (container.empty()) return true;
    auto it = state_.controls.find(text::UCase(container));
    c = it == state_.controls.end() ? nullptr : it->second;
  }
  return true;
}

// A check box uses its own caption. For another field, the label must be shown, lie within 60
// twips of the field's Top and have a Left not past the field's. Among those, the rightmost label
// wins. For example, for a field at Top 1000 and Left 2000, labels at (1040, 100) and (980, 1500)
// both qualify and the one at Left 1500 wins. Without a label or its text, the field's Who is
// used.
std::string ConsoleWindow::LabelOf(const ControlModelPtr& field, const std::vector<ControlModelPtr>& all) {
  if (field->ControlKind() == Kind::CheckBox) return CleanLabel(field->Caption());
  ControlModelPtr best;
  for (const ControlModelPtr& c : all) {
    if (c->ControlKind() != Kind::Label || !ShownOnScreen(c)) continue;
    if (std::abs(c->Top() - field->Top()) > kSameRow || c->Left() > field->Left()) continue;
    if (best == nullptr || c->Left() > best->Left()) best = c;
  }
  if (best != nullptr && !CleanLabel(best->Caption()).empty()) return CleanLabel(best->Caption());
  return field->Who();
}

std::vector<ConsoleWindow::Row> ConsoleWindow::Rows() {
  const std::vector<ControlModelPtr> all = AllControls();
  std::vector<ControlModelPtr> fields;
  for (const ControlModelPtr& c : all)
    if (IsInput(c->ControlKind()) && ShownOnScreen(c)) fields.push_back(c);
  // Reading order is top to bottom, then left to right. The stable sort keeps AllControls order
  // for equal positions.
  std::stable_sort(fields.begin(), fields.end(), [](const ControlModelPtr& a, const ControlModelPtr& b) {
    if (a->Top() != b->Top()) return a->Top() < b->Top();
    return a->Left() < b->Left();
  });
  std::vector<Row> rows;
  for (const ControlModelPtr& f : fields) rows.push_back({f, LabelOf(f, all)});
  return rows;
}

std::vector<ControlModelPtr> ConsoleWindow::Buttons() {
  std::vector<ControlModelPtr> buttons;
  for (const ControlModelPtr& c : AllControls())
    if (c->ControlKind() == Kind::Button && ShownOnScreen(c) && c->Enabled()) buttons.push_back(c);
  std::stable_sort(buttons.begin(), buttons.end(), [](const ControlModelPtr& a, const ControlModelPtr& b) {
    return a->TabIndex() < b->TabIndex();
  });
  return buttons;
}

ControlModelPtr ConsoleWindow::FindButton(const std::vector<ControlModelPtr>& buttons,
                                            const std::string& key) {
  const std::string k = text::Trim(key);
  // A 1-based number is tried first. Then each button's cleaned caption or name is compared,
  // ignoring case.
  if (auto n = ParseChoice(k, static_cast<int32_t>(buttons.size()))) return buttons[*n - 1];
  for (const ControlModelPtr& b : buttons)
    if (text::EqualsIgnoreCase(CleanLabel(b->Caption()), k) || text::EqualsIgnoreCase(b->Name(), k)) return b;
  return nullptr;
}

// The preset button comes first if it exists, then the button marked default, then the first in
// tab order. The result is null only when there are no buttons.
ControlModelPtr ConsoleWindow::DefaultButton(const std::vector<ControlModelPtr>& buttons) {
  if (!presetButton_.empty())
    if (auto b = FindButton(buttons, presetButton_)) return b;
  for (const ControlModelPtr& b : buttons)
    if (b->IsDefault()) return b;
  return buttons.empty() ? nullptr : buttons.front();
}

void ConsoleWindow::PrintList(const ControlModelPtr& list) {
  const bool multi = list->ControlKind() == Kind::ListBox;
  const int16_t count = list->ListCount();
  if (count == 0) console_.Line("    (lista vazia)");
  for (int16_t i = 0; i < count; ++i) {
    // A ListBox shows a check mark for each selected item, and a ComboBox shows a star on its
    // current item. Items are numbered from 1, as FindItem reads them.
    const bool marked = multi ? list->Selected(i) : list->ListIndex() == i;
    std::string mark = multi ? (marked ? "[x] " : "[ ] ") : (marked ? "  * " : "    ");
    console_.Line(mark + std::to_string(i + 1) + ") " + list->List(i));
  }
}

void ConsoleWindow::Press(const ControlModelPtr& button) {
  auto it = clicks_.find(text::UCase(button->Name()));
  if (it == clicks_.end() || !it->second) return;
  // A copy, so that a handler which re-registers itself stays alive while it runs.
  Handler handler = it->second;  // a handler may replace itself
  handler(*this);
}

void ConsoleWindow::CloseByUser() {
  // The close handler returns true to keep the window loaded but hidden. Without a handler, the
  // window is unloaded.
  const bool keep = onClose_ ? onClose_(*this) : false;
  if (keep)
    visible_ = false;
  else
    Unload();
}

void ConsoleWindow::Interact() {
  // The window's own code may drop the host's last reference while it runs.
  auto self = weak_from_this().lock();
  interacting_ = true;
  struct Done {
    bool& flag;
    // Resets interacting_ even when a handler throws, so a later Show runs Interact again.
    ~Done() { flag = false; }
  } done{interacting_};
  while (loaded_ && visible_) {
    if (!AskOnce()) break;
    // Without a terminal, one pass is all. A window left open by its button is closed as the user
    // would close it.
    if (!console_.Interactive() && loaded_ && visible_) {
      // Nobody is there to press another button.
      CloseByUser();
      break;
    }
  }
}

bool ConsoleWindow::ApplyPresets(const std::vector<Row>& rows) {
  bool ok = true;
  // Presets are applied again on each pass, and all of them are tried even after one fails. A key
  // matches a row by label, name, Who or array index. For example, key "2" matches the element
  // with Index 2.
  for (const auto& [key, value] : presetValues_) {
    const Row* target = nullptr;
    for (const Row& r : rows) {
      const ControlModelPtr& f = r.field;
      if (text::EqualsIgnoreCase(r.label, CleanLabel(key)) || text::EqualsIgnoreCase(f->Name(), key) ||
          text::EqualsIgnoreCase(f->Who(), key) ||
          (f->Index() > 0 && text::Trim(key) == std::to_string(f->Index()))) {
        target = &r;
        break;
      }
    }
    std::string problem;
    if (target == nullptr)
      problem = "Não há campo " + key + " na janela " + state_.caption;
    else if (!target->field->Enabled())
      problem = "O campo " + target->label + " não pode ser alterado";
    else if (problem = SetFromText(*target->field, value, console_.regional()); !problem.empty())
      problem = target->label + ": " + problem;
    if (!problem.empty()) {
      console_.Line(problem);
      ok = false;
    }
  }
  return ok;
}

bool ConsoleWindow::AskOnce() {
  console_.Line("== " + state_.caption + " ==");
  const std::vector<Row> rows = Rows();
  const std::vector<ControlModelPtr> buttons = Buttons();

  if (!ApplyPresets(rows) && !console_.Interactive()) {
    // An answer given in advance that cannot be taken must not run the
    // window on other values.
    CloseByUser();
    return false;
  }

  // A single enabled combo box with one or two buttons is asked as one line, with the choice and
  // the button together.
  if (rows.size() == 1 && rows[0].field->ControlKind() == Kind::ComboBox && rows[0].field->Enabled() &&
      !buttons.empty() && buttons.size() <= 2)
    return AskCompact(rows[0], buttons);

  for (const Row& row : rows) {
    if (!AskRow(row)) {
      CloseByUser();
      return false;
    }
    // A pick-list handler on a row may have closed or hidden the window.
    if (!loaded_ || !visible_) return false;
  }
  // With no buttons, the pass returns false, which ends Interact and leaves the window loaded.
  if (buttons.empty()) return false;

  ControlModelPtr fallback = DefaultButton(buttons);
  ControlModelPtr cancel;
  for (const ControlModelPtr& b : buttons)
    if (b->IsCancel()) cancel = b;

  if (!console_.Interactive()) {
    // A preset button that does not exist closes the window instead of pressing another button.
    if (!presetButton_.empty() && FindButton(buttons, presetButton_) == nullptr) {
      console_.Line("Não há botão " + presetButton_ + " na janela " + state_.caption);
      CloseByUser();
      return false;
    }
    console_.Took("Botão: ", CleanLabel(fallback->Caption()));
    Press(fallback);
    return true;
  }

  std::string menu;
  for (size_t i = 0; i < buttons.size(); ++i)
    menu += (i ? "  " : "") + std::to_string(i + 1) + ") " + CleanLabel(buttons[i]->Caption());
  console_.Line("Botões: " + menu);
  std::string question = "Botão [Enter = " + CleanLabel(fallback->Caption());
  if (cancel) question += ", c = " + CleanLabel(cancel->Caption());
  question += "]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text) {
      CloseByUser();
      return false;
    }
    ControlModelPtr chosen;
    // Enter presses the default button. The cancel key presses the last button marked as cancel.
    // Anything else is looked up by number, caption or name, and a failed lookup asks again.
    if (text::Trim(r.text).empty()) chosen = fallback;
    else if (cancel && IsCancelKey(r.text)) chosen = cancel;
    else chosen = FindButton(buttons, r.text);
    if (chosen == nullptr) {
      console_.Line("Opção inválida: " + r.text);
      continue;
    }
    Press(chosen);
    return true;
  }
}

bool ConsoleWindow::AskRow(const Row& row) {
  ControlModel& f = *row.field;
  const Kind kind = f.ControlKind();
  // A disabled field, or any field without a terminal, is only shown. An enabled date picker
  // without a date stops the pass, because a date has no usable default.
  if (!f.Enabled() || !console_.Interactive()) {
    if (kind == Kind::DatePicker && f.Enabled() && f.Value().IsNull()) {
      // Nobody can give the date the picker lacks.
      console_.Line("Falta a data: " + row.label);
      return false;
    }
    if (kind == Kind::ComboBox || kind == Kind::ListBox) {
      console_.Line(row.label + ":");
      PrintList(row.field);
    } else {
      console_.Took(row.label + ": ", f.Display() + (f.Enabled() ? "" : " (fixo)"));
    }
    return true;
  }

  std::string question;
  switch (kind) {
    case Kind::ComboBox:
      console_.Line(row.label + ":");
      PrintList(row.field);
      question = row.label + " [Enter = " +
                 (f.ListIndex() >= 0 ? std::to_string(f.ListIndex() + 1) : std::string("nenhuma")) +
                 ", número = outra]: ";
      break;
    case Kind::ListBox:
      console_.Line(row.label + ":");
      PrintList(row.field);
      question = row.label + " [números separados por vírgulas; Enter mantém]: ";
      break;
    case Kind::CheckBox:
      question = row.label + " (s/n) [" + f.Display() + "]: ";
      break;
    default:
      question = row.label + " [" + f.Display() + "]: ";
      break;
  }
  const bool pickList = kind == Kind::TextBox && pickOffer_ && pick_ && pickOffer_(*this, f);
  // Inserts the hint before the closing "]: ". For example, "Cliente [ABC]: " becomes "Cliente
  // [ABC, ? = lista]: ".
  if (pickList) question.insert(question.size() - 3, ", ? = lista");
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text) return false;
    // A failing pick handler is reported and the question is asked again. A successful pick ends
    // this row without more typing.
    if (pickList && text::Trim(r.text) == "?") {
      try {
        pick_(*this, f);
      } catch (...) {
        console_.Line("Erro " + std::to_string(CurrentError().Number()) + " (" + CurrentError().Description() + ")");
        continue;
      }
      return true;
    }
    if (text::Trim(r.text).empty()) {
      // Enter cannot leave a date picker empty.
      if (kind == Kind::DatePicker && f.Value().IsNull()) {
        console_.Line("Indique uma data.");
        continue;
      }
      return true;  // keeps the content shown
    }
    const std::string problem = SetFromText(f, r.text, console_.regional());
    // A refused answer prints why and asks again, so the row is left only with a value that was
    // taken or kept.
    if (problem.empty()) return true;
    console_.Line(problem);
  }
}

bool ConsoleWindow::AskCompact(const Row& row, const std::vector<ControlModelPtr>& buttons) {
  ControlModel& list = *row.field;
  ControlModelPtr confirm = DefaultButton(buttons);
  ControlModelPtr cancel;
  // The cancel button is the one that is not the confirm button, or null when there is only one
  // button.
  for (const ControlModelPtr& b : buttons)
    if (b != confirm) cancel = b;

  console_.Line(row.label + ":");
  PrintList(row.field);
  if (!console_.Interactive()) {
    console_.Took(row.label + ": ", list.Text());
    console_.Took("Botão: ", CleanLabel(confirm->Caption()));
    Press(confirm);
    return true;
  }

  std::string question = row.label + " [Enter = " + CleanLabel(confirm->Caption());
  if (list.ListIndex() >= 0) question += " " + std::to_string(list.ListIndex() + 1);
  if (list.ListCount() > 0) question += ", número = outra";
  if (cancel) question += ", c = " + CleanLabel(cancel->Caption());
  question += "]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    // Input that ends closes the window. A cancel reply closes it too when no cancel button
    // exists.
    if (r.kind == Reply::End || (r.kind == Reply::Cancel && cancel == nullptr)) {
      CloseByUser();
      return false;
    }
    if (r.kind == Reply::Cancel || (cancel && IsCancelKey(r.text))) {
      Press(cancel);
      return true;
    }
    if (text::Trim(r.text).empty()) {
      Press(confirm);
      return true;
    }
    // A valid item number selects that item and confirms at once. Other text is refused and asked
    // again.
    if (auto n = ParseChoice(r.text, list.ListCount())) {
      list.ListIndex(static_cast<int16_t>(*n - 1));
      Press(confirm);
      return true;
    }
    console_.Line("Opção inválida: " + r.text);
  }
}

// DoEvents only flushes console output. There are no pending events to process.
void ConsoleForms::DoEvents() { console_.Out().flush(); }

}  // namespace tarvonel::console
