/*
 * Holds the state of one control or one control-array element apart from any toolkit. The
 * ControlDef carries caption, text, size, items and visibility, while value_, listIndex_,
 * newIndex_ and selected_ keep the check, date and list state. Each member first checks that the
 * control's kind supports it, calling Unsupported with the member name when it does not. It then
 * validates its argument and raises an invalid property value on a bad one. ControlArrayModel
 * keeps its elements by index in an ordered map, starting from element 0, and each element it
 * loads is a hidden copy of element 0.
 */
#include "ui/control_model.h"

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::ui {

namespace {
constexpr char kSource[] = "ControlModel";
}

ControlModel::ControlModel(ControlDef def, int16_t index, const Regional& regional)
    : def_(std::move(def)), index_(index), regional_(&regional) {
  // Check boxes start unchecked and date pickers Null; a design value then goes through the Value
  // setter, so it gets the same checks and conversion as a later assignment.
  if (def_.kind == Kind::CheckBox) value_ = Variant(kUnchecked);
  if (def_.kind == Kind::DatePicker) value_ = Variant(Null{});
  if (!def_.value.IsEmpty()) Value(def_.value);
  // selected_ must stay as long as def_.items: Clear empties both and AddItem appends to both.
  selected_.assign(def_.items.size(), false);
}

std::string ControlModel::Who() const {
  // Elements show their index, e.g. txtCampo(3); a negative index names a plain control.
  return index_ < 0 ? def_.name : def_.name + "(" + std::to_string(index_) + ")";
}

std::shared_ptr<ControlModel> ControlModel::CloneAs(int16_t index) const {
  // The copy keeps element 0's current text, items, value and selection, gets its own index and
  // starts hidden.
  auto copy = std::make_shared<ControlModel>(*this);
  copy->index_ = index;
  copy->def_.visible = false;
  return copy;
}

void ControlModel::Need(bool has, const char* member) const {
  if (!has) Unsupported(member);
}

void ControlModel::Width(int32_t v) {
  // Negative sizes are refused; zero is allowed.
  if (v < 0) Raise(err::kInvalidPropertyValue, kSource);
  def_.width = v;
}

void ControlModel::Height(int32_t v) {
  if (v < 0) Raise(err::kInvalidPropertyValue, kSource);
  def_.height = v;
}

std::string ControlModel::Caption() {
  Need(def_.kind == Kind::Label || def_.kind == Kind::Frame || def_.kind == Kind::CheckBox ||
           def_.kind == Kind::Button,
       "Caption");
  return def_.caption;
}

void ControlModel::Caption(const std::string& v) {
  // The getter runs only for its kind check; its result is discarded.
  Caption();  // the kind check
  def_.caption = v;
}

std::string ControlModel::Text() {
  Need(def_.kind == Kind::TextBox || IsList(), "Text");
  // For a combo or list box, Text is the selected item, or empty text when listIndex_ is -1.
  if (IsList()) return listIndex_ < 0 ? std::string() : def_.items[static_cast<size_t>(listIndex_)];
  return def_.text;
}

void ControlModel::Text(const std::string& v) {
  Need(def_.kind == Kind::TextBox || IsList(), "Text");
  if (!IsList()) {
    def_.text = v;
    return;
  }
  // A drop-down list takes only one of its items.
  for (size_t i = 0; i < def_.items.size(); ++i) {
    // Matching is exact and case-sensitive and the first equal item wins; unmatched text raises
    // and leaves the selection as it was.
    if (def_.items[i] == v) {
      listIndex_ = static_cast<int16_t>(i);
      return;
    }
  }
  Raise(err::kInvalidPropertyValue, kSource);
}

Variant ControlModel::Value() {
  Need(def_.kind == Kind::CheckBox || def_.kind == Kind::DatePicker, "Value");
  return value_;
}

void ControlModel::Value(const Variant& v) {
  Need(def_.kind == Kind::CheckBox || def_.kind == Kind::DatePicker, "Value");
  if (def_.kind == Kind::CheckBox) {
    if (!v.IsNumeric()) Raise(err::kInvalidPropertyValue, kSource);
    // After CInt's rounding only 0, 1 or 2 is kept, e.g. 1.6 becomes 2 and is accepted, while 2.6
    // becomes 3 and is refused.
    const int16_t state = CInt(v, *regional_);
    if (state < 0 || state > 2) Raise(err::kInvalidPropertyValue, kSource);
    value_ = Variant(state);
    return;
  }
  // For a date picker, Null clears the value and anything else is stored as CDate's result.
  value_ = v.IsNull() ? Variant(Null{}) : Variant(CDate(v, *regional_));
}

int16_t ControlModel::Year() {
  Need(def_.kind == Kind::DatePicker, "Year");
  // A cleared picker has no date to split, so Year, Month and Day raise invalid use of Null.
  if (value_.IsNull()) Raise(err::kInvalidUseOfNull, kSource);
  return static_cast<int16_t>(SplitDate(value_.AsDate()).year);
}

int16_t ControlModel::Month() {
  Need(def_.kind == Kind::DatePicker, "Month");
  if (value_.IsNull()) Raise(err::kInvalidUseOfNull, kSource);
  return static_cast<int16_t>(SplitDate(value_.AsDate()).month);
}

int16_t ControlModel::Day() {
  Need(def_.kind == Kind::DatePicker, "Day");
  if (value_.IsNull()) Raise(err::kInvalidUseOfNull, kSource);
  return static_cast<int16_t>(SplitDate(value_.AsDate()).day);
}

void ControlModel::Clear() {
  Need(IsList(), "Clear");
  def_.items.clear();
  selected_.clear();
  // Both the selection and the last added position go back to -1.
  listIndex_ = -1;
  newIndex_ = -1;
}

void ControlModel::AddItem(const std::string& item) {
  Need(IsList(), "AddItem");
  // Items are capped at 32767 so every index fits int16_t; the AddItem after that raises out of
  // memory.
  if (def_.items.size() >= 32767) Raise(err::kOutOfMemory, kSource);
  def_.items.push_back(item);
  selected_.push_back(false);
  // Items are appended, never sorted, so NewIndex is always the last position.
  newIndex_ = static_cast<int16_t>(def_.items.size() - 1);
}

int16_t ControlModel::ListCount() {
  Need(IsList(), "ListCount");
  return static_cast<int16_t>(def_.items.size());
}

void ControlModel::CheckItem(int16_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= def_.items.size())
    Raise(err::kInvalidPropertyValue, kSource);
}

std::string ControlModel::List(int16_t index) {
  Need(IsList(), "List");
  // As the classic lists: past the end reads as empty text.
  if (index < 0 || static_cast<size_t>(index) >= def_.items.size()) {
    if (index < -1) Raise(err::kInvalidPropertyValue, kSource);
    return {};
  }
  return def_.items[static_cast<size_t>(index)];
}

int16_t ControlModel::ListIndex() {
  Need(IsList(), "ListIndex");
  return listIndex_;
}

void ControlModel::ListIndex(int16_t index) {
  Need(IsList(), "ListIndex");
  // -1 clears the selection; any other value must name an existing item.
  if (index != -1) CheckItem(index);
  listIndex_ = index;
}

int16_t ControlModel::NewIndex() {
  Need(IsList(), "NewIndex");
  return newIndex_;
}

bool ControlModel::Selected(int16_t index) {
  Need(def_.kind == Kind::ListBox, "Selected");
  CheckItem(index);
  return selected_[static_cast<size_t>(index)];
}

void ControlModel::Selected(int16_t index, bool value) {
  Need(def_.kind == Kind::ListBox, "Selected");
  CheckItem(index);
  selected_[static_cast<size_t>(index)] = value;
}

std::string ControlModel::Display() {
  switch (def_.kind) {
    case Kind::TextBox: return def_.text;
    case Kind::DatePicker: return value_.IsNull() ? std::string() : regional_->FormatDate(value_.AsDate());
    case Kind::CheckBox: {
      // The third check state, like any state other than checked or unchecked, shows as
      // "indefinido".
      const int16_t state = value_.AsInteger();
      return state == kChecked ? "sim" : state == kUnchecked ? "não" : "indefinido";
    }
    case Kind::ComboBox: return Text();
    case Kind::ListBox: {
      std::string out;
      // Selected items are joined in list order, e.g. items a, b, c with a and c selected give "a,
      // c".
      for (size_t i = 0; i < def_.items.size(); ++i) {
        if (!selected_[i]) continue;
        if (!out.empty()) out += ", ";
        out += def_.items[i];
      }
      return out;
    }
    // Labels, frames and buttons show their caption.
    default: return def_.caption;
  }
}

// --- Control arrays ------------------------------------------------------------

ControlArrayModel::ControlArrayModel(ControlDef element0, const Regional& regional)
    : name_(element0.name) {
  // Element 0 is created here, and Unload refuses to remove it, so the map is never empty for
  // LBound and UBound.
  elements_[0] = std::make_shared<ControlModel>(std::move(element0), 0, regional);
}

ControlModelPtr ControlArrayModel::Element(int16_t index) {
  auto it = elements_.find(index);
  if (it == elements_.end()) Raise(err::kControlArrayElementMissing, "ControlArrayModel");
  return it->second;
}

ControlPtr ControlArrayModel::Load(int16_t index) {
  if (index < 0) Raise(err::kControlArrayElementMissing, "ControlArrayModel");
  // A second Load of the same index raises object already loaded instead of replacing the element.
  if (Exists(index)) Raise(err::kObjectAlreadyLoaded, "ControlArrayModel");
  auto created = Element(0)->CloneAs(index);
  elements_[index] = created;
  return created;
}

void ControlArrayModel::Unload(int16_t index) {
  // Element 0 cannot be unloaded (error 362); any other index that is not loaded raises element
  // missing.
  if (index == 0 && Exists(0)) Raise(362, "ControlArrayModel");
  if (elements_.erase(index) == 0) Raise(err::kControlArrayElementMissing, "ControlArrayModel");
}

// Gaps are allowed, e.g. elements 0, 2 and 5 give bounds 0 and 5; LBound stays 0 because element 0
// remains and negative indices are refused.
int16_t ControlArrayModel::LBound() { return elements_.begin()->first; }
int16_t ControlArrayModel::UBound() { return elements_.rbegin()->first; }

}  // namespace tarvonel::ui
