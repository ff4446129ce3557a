// The state of a window's controls, whatever draws them: one class serves
// every kind, and a member that the kind lacks raises error 438 as late
// binding would. Control arrays load their run-time elements from element 0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/regional.h"
#include "platform/forms.h"
#include "ui/window_design.h"

namespace tarvonel::ui {

class ControlModel : public Control {
 public:
  ControlModel(ControlDef def, int16_t index, const Regional& regional);

  const ControlDef& Def() const { return def_; }
  Kind ControlKind() const { return def_.kind; }
  std::string Name() override { return def_.name; }
  int16_t Index() override { return index_; }
  // "txtCampo(3)" or "NumeroVias".
  std::string Who() const;
  // A copy as element `index` of its array: same settings, hidden.
  std::shared_ptr<ControlModel> CloneAs(int16_t index) const;

  int32_t Left() override { return def_.left; }
  void Left(int32_t v) override { def_.left = v; }
  int32_t Top() override { return def_.top; }
  void Top(int32_t v) override { def_.top = v; }
  int32_t Width() override { return def_.width; }
  void Width(int32_t v) override;
  int32_t Height() override { return def_.height; }
  void Height(int32_t v) override;
  bool Visible() override { return def_.visible; }
  void Visible(bool v) override { def_.visible = v; }
  bool Enabled() override { return def_.enabled; }
  void Enabled(bool v) override { def_.enabled = v; }
  int16_t TabIndex() override { return def_.tabIndex; }
  void TabIndex(int16_t v) override { def_.tabIndex = v; }
  void ZOrder(int16_t) override {}
  std::string Tag() override { return tag_; }
  void Tag(const std::string& v) override { tag_ = v; }

  std::string Caption() override;
  void Caption(const std::string& v) override;
  std::string Text() override;
  void Text(const std::string& v) override;
  Variant Value() override;
  void Value(const Variant& v) override;
  int16_t Year() override;
  int16_t Month() override;
  int16_t Day() override;

  void Clear() override;
  void AddItem(const std::string& item) override;
  int16_t ListCount() override;
  std::string List(int16_t index) override;
  int16_t ListIndex() override;
  void ListIndex(int16_t index) override;
  int16_t NewIndex() override;
  bool Selected(int16_t index) override;
  void Selected(int16_t index, bool value) override;

  // Buttons: pressed by Enter or by the cancel key.
  bool IsDefault() const { return def_.isDefault; }
  bool IsCancel() const { return def_.isCancel; }
  InputRule Rule() const { return def_.rule; }
  // The text the row shows: the text, the date, the ticked state, the
  // current item or the selected items.
  std::string Display();

 private:
  bool IsList() const { return def_.kind == Kind::ComboBox || def_.kind == Kind::ListBox; }
  void Need(bool has, const char* member) const;
  void CheckItem(int16_t index) const;

  ControlDef def_;
  int16_t index_;
  const Regional* regional_;
  std::string tag_;
  Variant value_;  // check boxes: 0/1/2; date pickers: Date or Null
  std::vector<bool> selected_;
  int16_t listIndex_ = -1;
  int16_t newIndex_ = -1;
};

using ControlModelPtr = std::shared_ptr<ControlModel>;

class ControlArrayModel : public ControlArray {
 public:
  ControlArrayModel(ControlDef element0, const Regional& regional);

  std::string Name() override { return name_; }
  ControlPtr Item(int16_t index) override { return Element(index); }
  ControlModelPtr Element(int16_t index);
  bool Exists(int16_t index) override { return elements_.count(index) > 0; }
  ControlPtr Load(int16_t index) override;
  void Unload(int16_t index) override;
  int16_t LBound() override;
  int16_t UBound() override;
  int16_t Count() override { return static_cast<int16_t>(elements_.size()); }
  const std::map<int16_t, ControlModelPtr>& Elements() const { return elements_; }

 private:
  std::string name_;
  std::map<int16_t, ControlModelPtr> elements_;
};

using ControlArrayModelPtr = std::shared_ptr<ControlArrayModel>;

}  // namespace tarvonel::ui
