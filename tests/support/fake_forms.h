// A recording forms toolkit: forms with late-bound properties, controls and
// control arrays, and a DoEvents that runs a scripted reaction. Every call
// and write is logged to a CallLog in order: "<form>.<Member>(<args>)" or
// "<form>.<Member>=<value>" for the form, "<control>(<index>).<Member>..."
// for array elements and "<control>.<Member>..." for single controls. Reads
// are logged when `logReads` is set.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/error.h"
#include "platform/forms.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"  // Describe

namespace tarvonel::testing {

// Copied by value into each control and array, so logReads must be set on a form's ctx before its
// controls are added for it to reach them. log must be set before Call runs.
struct FakeFormsContext {
  CallLog* log = nullptr;
  bool logReads = false;
  void Call(const std::string& entry) const { log->Add(entry); }
  void Read(const std::string& entry) const {
    if (logReads) log->Add(entry);
  }
};

// A control of any kind: it keeps every typed property, so one double serves
// labels, text boxes, check boxes, date pickers, lists, frames and buttons.
class FakeControl : public Control {
 public:
  // An index of -1 marks a single control; Who then leaves out the parenthesised index.
  FakeControl(FakeFormsContext ctx, std::string name, int16_t index)
      : ctx_(ctx), name_(std::move(name)), index_(index) {}

  // A copy of this control as element `index`: same settings, hidden.
  std::shared_ptr<FakeControl> CloneAs(int16_t index) const {
    // The copy constructor carries over every setting, including items, selection and value,
    // before the index and visibility change.
    auto copy = std::make_shared<FakeControl>(*this);
    copy->index_ = index;
    copy->visible = false;
    return copy;
  }
  std::string Who() const {
    return index_ < 0 ? name_ : name_ + "(" + std::to_string(index_) + ")";
  }

  std::string Name() override { return name_; }
  int16_t Index() override { return index_; }

// Each generated getter logs through Read, so only when logReads is set. Each setter always logs
// Member=value, formatted by Describe of a Variant, and then stores it.
#define TARVONEL_FAKE_PROP(Type, Name, field)                  \
  Type Name() override {                                       \
    ctx_.Read(Who() + "." #Name);                              \
    return field;                                              \
  }                                                            \
  void Name(Param<Type> value) override {                       \
    ctx_.Call(Who() + "." #Name "=" + Describe(Variant(value))); \
    field = value;                                             \
  }
  TARVONEL_FAKE_PROP(int32_t, Left, left)
  TARVONEL_FAKE_PROP(int32_t, Top, top)
  TARVONEL_FAKE_PROP(int32_t, Width, width)
  TARVONEL_FAKE_PROP(int32_t, Height, height)
  TARVONEL_FAKE_PROP(bool, Visible, visible)
  TARVONEL_FAKE_PROP(bool, Enabled, enabled)
  TARVONEL_FAKE_PROP(int16_t, TabIndex, tabIndex)
  TARVONEL_FAKE_PROP(std::string, Tag, tag)
  TARVONEL_FAKE_PROP(std::string, Caption, caption)
#undef TARVONEL_FAKE_PROP

  void Move(int32_t l, std::optional<int32_t> t, std::optional<int32_t> w,
            std::optional<int32_t> h) override {
    std::string args = std::to_string(l);
    // Only the optional parts given are appended, so Move(10, nullopt, 200) logs Move(10,200), the
    // same as a call that gives top as 200.
    for (const auto& v : {t, w, h})
      if (v) args += "," + std::to_string(*v);
    ctx_.Call(Who() + ".Move(" + args + ")");
    left = l;
    if (t) top = *t;
    if (w) width = *w;
    if (h) height = *h;
  }
  void ZOrder(int16_t position) override {
    // Only logged; no stacking order is kept.
    ctx_.Call(Who() + ".ZOrder(" + std::to_string(position) + ")");
  }
  // Text: for a list with a current item, that item's text.
  std::string Text() override {
    ctx_.Read(Who() + ".Text");
    // The bounds check makes an index of -1, or one past the end, fall back to the stored text.
    if (listIndex >= 0 && static_cast<size_t>(listIndex) < items.size()) return items[listIndex];
    return text;
  }
  void Text(const std::string& value) override {
    ctx_.Call(Who() + ".Text=" + value);
    text = value;
  }
  Variant Value() override {
    ctx_.Read(Who() + ".Value");
    return value;
  }
  void Value(const Variant& v) override {
    ctx_.Call(Who() + ".Value=" + Describe(v));
    value = v;
  }
  // Date parts come from value read as a date, and they are not logged.
  int16_t Year() override { return static_cast<int16_t>(SplitDate(value.AsDate()).year); }
  int16_t Month() override { return static_cast<int16_t>(SplitDate(value.AsDate()).month); }
  int16_t Day() override { return static_cast<int16_t>(SplitDate(value.AsDate()).day); }
  void Clear() override {
    ctx_.Call(Who() + ".Clear()");
    items.clear();
    selected.clear();
    // Resetting listIndex to -1 makes Text fall back to the stored text.
    listIndex = -1;
  }
  void AddItem(const std::string& item) override {
    ctx_.Call(Who() + ".AddItem(" + item + ")");
    items.push_back(item);
    // selected grows with items, so the two stay aligned index for index.
    selected.push_back(false);
  }
  int16_t ListCount() override { return static_cast<int16_t>(items.size()); }
  // The index of the last added item; -1 on an empty list.
  int16_t NewIndex() override { return static_cast<int16_t>(items.size()) - 1; }
  // at throws std::out_of_range for a bad index rather than raising a toolkit error.
  std::string List(int16_t i) override { return items.at(static_cast<size_t>(i)); }
  int16_t ListIndex() override { return listIndex; }
  void ListIndex(int16_t i) override {
    // Logged before the range check, so a refused index still shows in the log; -1 is accepted and
    // means no current item.
    ctx_.Call(Who() + ".ListIndex=" + std::to_string(i));
    if (i < -1 || i >= ListCount()) Raise(err::kInvalidPropertyValue, "FakeControl");
    listIndex = i;
  }
  bool Selected(int16_t i) override {
    // Reading a selection is not logged, even with logReads set.
    if (i < 0 || static_cast<size_t>(i) >= selected.size()) Raise(err::kInvalidPropertyValue, "FakeControl");
    return selected[static_cast<size_t>(i)];
  }
  void Selected(int16_t i, bool v) override {
    ctx_.Call(Who() + ".Selected(" + std::to_string(i) + ")=" + (v ? "True" : "False"));
    if (i < 0 || static_cast<size_t>(i) >= selected.size()) Raise(err::kInvalidPropertyValue, "FakeControl");
    selected[static_cast<size_t>(i)] = v;
  }

  // Defaults a test sees on a control that was not built from a design.
  int32_t left = 0, top = 0, width = 1000, height = 300;
  bool visible = true, enabled = true;
  int16_t tabIndex = 0;
  std::string tag, caption, text;
  Variant value;
  std::vector<std::string> items;
  std::vector<bool> selected;
  int16_t listIndex = -1;

 private:
  FakeFormsContext ctx_;
  std::string name_;
  int16_t index_;
};

class FakeControlArray : public ControlArray {
 public:
  FakeControlArray(FakeFormsContext ctx, std::string name) : ctx_(ctx), name_(std::move(name)) {
    // Element 0 exists from the start and is the template Load copies.
    elements[0] = std::make_shared<FakeControl>(ctx, name_, 0);
  }
  std::string Name() override { return name_; }
  ControlPtr Item(int16_t index) override { return Fake(index); }
  std::shared_ptr<FakeControl> Fake(int16_t index) {
    auto it = elements.find(index);
    if (it == elements.end()) Raise(err::kControlArrayElementMissing, "FakeControlArray");
    return it->second;
  }
  bool Exists(int16_t index) override { return elements.count(index) > 0; }
  ControlPtr Load(int16_t index) override {
    ctx_.Call("Load " + name_ + "(" + std::to_string(index) + ")");
    // Logged before the check. Loading an index in use raises, and a new element copies element
    // 0's settings but starts hidden.
    if (Exists(index)) Raise(err::kObjectAlreadyLoaded, "FakeControlArray");
    auto created = Fake(0)->CloneAs(index);
    elements[index] = created;
    return created;
  }
  void Unload(int16_t index) override {
    ctx_.Call("Unload " + name_ + "(" + std::to_string(index) + ")");
    // Unload keeps element 0, so through these members LBound and UBound always find an element.
    if (index == 0) Raise(362, "FakeControlArray");
    if (elements.erase(index) == 0) Raise(err::kControlArrayElementMissing, "FakeControlArray");
  }
  // The map is sorted by index, so with elements 0, 2 and 5, LBound is 0, UBound is 5 and Count is
  // 3.
  int16_t LBound() override { return elements.begin()->first; }
  int16_t UBound() override { return elements.rbegin()->first; }
  int16_t Count() override { return static_cast<int16_t>(elements.size()); }

  std::map<int16_t, std::shared_ptr<FakeControl>> elements;

 private:
  FakeFormsContext ctx_;
  std::string name_;
};

class FakeForm : public Form {
 public:
  FakeForm(CallLog& log, std::string name) : name_(std::move(name)) { ctx.log = &log; }

  // --- building the design ---
  std::shared_ptr<FakeControl> AddControl(const std::string& controlName) {
    // The control gets a copy of ctx as it is now, and it replaces any control of the same name.
    auto c = std::make_shared<FakeControl>(ctx, controlName, -1);
    controls[controlName] = c;
    return c;
  }
  std::shared_ptr<FakeControlArray> AddControlArray(const std::string& arrayName) {
    auto a = std::make_shared<FakeControlArray>(ctx, arrayName);
    arrays[arrayName] = a;
    return a;
  }
  // A property of the form's own, read and written by name.
  FakeForm& SetProperty(const std::string& member, Variant v) {
    properties[member] = std::move(v);
    return *this;
  }

  // --- Dispatch ---
  Variant Get(const Member& member, std::span<const Variant> = {}) override {
    ctx.Read(name_ + "." + member.Text());
    auto it = properties.find(member.Text());
    if (it == properties.end()) Raise(err::kMemberNotSupported, "FakeForm");
    return it->second;
  }
  void Put(const Member& member, const Variant& v, std::span<const Variant> = {}) override {
    // Put only changes seeded members, so a test must call SetProperty for a member before the
    // code writes it; the write is logged even when it then raises.
    ctx.Call(name_ + "." + member.Text() + "=" + Describe(v));
    auto it = properties.find(member.Text());
    if (it == properties.end()) Raise(err::kMemberNotSupported, "FakeForm");
    it->second = v;
  }
  Variant Call(const Member& member, std::span<Variant> = {}) override {
    // No method is supported: the call is logged and always raises.
    ctx.Call(name_ + "." + member.Text() + "()");
    Raise(err::kMemberNotSupported, "FakeForm");
  }

  // --- Form ---
  std::string Name() override { return name_; }
  std::string Caption() override { return caption; }
  void Caption(const std::string& v) override {
    ctx.Call(name_ + ".Caption=" + v);
    caption = v;
  }
#define TARVONEL_FAKE_GEOMETRY(Name, field)                        \
  int32_t Name() override { return field; }                        \
  void Name(int32_t v) override {                                  \
    ctx.Call(name_ + "." #Name "=" + std::to_string(v));           \
    field = v;                                                     \
  }
  TARVONEL_FAKE_GEOMETRY(Left, left)
  TARVONEL_FAKE_GEOMETRY(Top, top)
  TARVONEL_FAKE_GEOMETRY(Width, width)
  TARVONEL_FAKE_GEOMETRY(Height, height)
#undef TARVONEL_FAKE_GEOMETRY
  int32_t ScaleWidth() override { return width; }
  int32_t ScaleHeight() override { return height; }
  bool Visible() override { return visible; }
  int16_t BorderStyle() override { return borderStyle; }
  void BorderStyle(int16_t v) override {
    ctx.Call(name_ + ".BorderStyle=" + std::to_string(v));
    borderStyle = v;
  }
  ObjectPtr Icon() override { return icon; }
  void Icon(const ObjectPtr& v) override {
    ctx.Call(name_ + ".Icon=" + (v ? "Object" : "Nothing"));
    icon = v;
  }
  void Show(int32_t modal, const FormPtr& owner) override {
    // An absent owner logs as an empty name. loaded and visible are set before onShow runs, so the
    // scripted user sees a shown form, and Show returns only after onShow does.
    ctx.Call(name_ + ".Show(" + std::to_string(modal) + "," + (owner ? owner->Name() : "") + ")");
    loaded = true;
    visible = true;
    if (onShow) onShow(modal);
  }
  void Hide() override {
    ctx.Call(name_ + ".Hide()");
    visible = false;
  }
  void Unload() override {
    // Unload keeps controls and properties; only the two flags change.
    ctx.Call(name_ + ".Unload()");
    loaded = false;
    visible = false;
  }
  bool Loaded() override { return loaded; }
  void Refresh() override { ctx.Call(name_ + ".Refresh()"); }
  ControlPtr GetControl(const std::string& controlName) override {
    auto it = controls.find(controlName);
    if (it == controls.end()) Raise(err::kMemberNotSupported, "FakeForm");
    return it->second;
  }
  ControlArrayPtr GetControlArray(const std::string& arrayName) override {
    auto it = arrays.find(arrayName);
    if (it == arrays.end()) Raise(err::kMemberNotSupported, "FakeForm");
    return it->second;
  }

  FakeFormsContext ctx;
  std::string caption;
  int32_t left = 0, top = 0, width = 6000, height = 4000;
  // A hand-built form starts loaded; CreateForm in the designer sets it false until Show.
  bool visible = false, loaded = true;
  int16_t borderStyle = 2;
  ObjectPtr icon;
  std::map<std::string, Variant> properties;
  std::map<std::string, std::shared_ptr<FakeControl>> controls;
  std::map<std::string, std::shared_ptr<FakeControlArray>> arrays;
  std::function<void(int32_t modal)> onShow;  // runs inside Show (a modal form's life)

 private:
  std::string name_;
};

// DoEvents logs "DoEvents" and runs `onDoEvents` with the number of the call
// (from 1), standing for the window code that pending events would run.
class FakeForms : public Forms {
 public:
  explicit FakeForms(CallLog& log) : log_(log) {}
  void DoEvents() override {
    // Logged before the reaction, so entries the reaction adds come after DoEvents in the log.
    log_.Add("DoEvents");
    ++calls;
    if (onDoEvents) onDoEvents(calls);
  }
  int calls = 0;
  std::function<void(int call)> onDoEvents;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
