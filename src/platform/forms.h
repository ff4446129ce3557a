// The forms toolkit: windows of the caller's with their controls and control
// arrays, modal and modeless display, unloading, and the processing of
// pending window events.
//
// A form is a late-bound object (its own properties, such as `Mapa` or
// `Destino`, are read and written by name through Dispatch) with typed
// members for what every window has. Controls are typed too; a member that a
// control's kind lacks raises error 438, as late binding would. Geometry is
// in twips. Read/write properties are a pair of overloads: `X()` reads,
// `X(value)` writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/dispatch.h"
#include "core/error.h"
#include "core/variant.h"

namespace tarvonel {

// Show modes.
inline constexpr int32_t kModeless = 0;
inline constexpr int32_t kModal = 1;

// Check box values.
inline constexpr int16_t kUnchecked = 0;
inline constexpr int16_t kChecked = 1;

class Form;
using FormPtr = std::shared_ptr<Form>;

class Control : public Dispatch {
 public:
  // Design name and index in its control array (-1 when not in one).
  virtual std::string Name() = 0;
  virtual int16_t Index() { return -1; }

  virtual int32_t Left() { Unsupported("Left"); }
  virtual void Left(int32_t) { Unsupported("Left"); }
  virtual int32_t Top() { Unsupported("Top"); }
  virtual void Top(int32_t) { Unsupported("Top"); }
  virtual int32_t Width() { Unsupported("Width"); }
  virtual void Width(int32_t) { Unsupported("Width"); }
  virtual int32_t Height() { Unsupported("Height"); }
  virtual void Height(int32_t) { Unsupported("Height"); }
  // Position and size in one call; a missing value keeps the current one.
  virtual void Move(int32_t left, std::optional<int32_t> top = std::nullopt,
                    std::optional<int32_t> width = std::nullopt,
                    std::optional<int32_t> height = std::nullopt) {
    Left(left);
    if (top) Top(*top);
    if (width) Width(*width);
    if (height) Height(*height);
  }
  virtual bool Visible() { Unsupported("Visible"); }
  virtual void Visible(bool) { Unsupported("Visible"); }
  virtual bool Enabled() { Unsupported("Enabled"); }
  virtual void Enabled(bool) { Unsupported("Enabled"); }
  virtual int16_t TabIndex() { Unsupported("TabIndex"); }
  virtual void TabIndex(int16_t) { Unsupported("TabIndex"); }
  // 0 brings the control to the front of its container, 1 sends it back.
  virtual void ZOrder(int16_t = 0) { Unsupported("ZOrder"); }
  virtual std::string Tag() { Unsupported("Tag"); }
  virtual void Tag(const std::string&) { Unsupported("Tag"); }

  // Labels, frames, check boxes, buttons.
  virtual std::string Caption() { Unsupported("Caption"); }
  virtual void Caption(const std::string&) { Unsupported("Caption"); }
  // Text boxes; for lists the text of the current item.
  virtual std::string Text() { Unsupported("Text"); }
  virtual void Text(const std::string&) { Unsupported("Text"); }
  // Check boxes (kUnchecked, kChecked, 2 greyed) and date pickers (a Date,
  // or Null when the picker holds none).
  virtual Variant Value() { Unsupported("Value"); }
  virtual void Value(const Variant&) { Unsupported("Value"); }
  // Date pickers: parts of the value.
  virtual int16_t Year() { Unsupported("Year"); }
  virtual int16_t Month() { Unsupported("Month"); }
  virtual int16_t Day() { Unsupported("Day"); }

  // Drop-down and multi-select lists. Items are 0-based; ListIndex -1 means
  // no current item.
  virtual void Clear() { Unsupported("Clear"); }
  virtual void AddItem(const std::string&) { Unsupported("AddItem"); }
  virtual int16_t ListCount() { Unsupported("ListCount"); }
  virtual std::string List(int16_t) { Unsupported("List"); }
  virtual int16_t ListIndex() { Unsupported("ListIndex"); }
  virtual void ListIndex(int16_t) { Unsupported("ListIndex"); }
  // Position of the item added last; -1 when none.
  virtual int16_t NewIndex() { Unsupported("NewIndex"); }
  virtual bool Selected(int16_t) { Unsupported("Selected"); }
  virtual void Selected(int16_t, bool) { Unsupported("Selected"); }

  // Late-bound members beyond the typed ones (ActiveX controls such as the
  // report viewers); none by default.
  Variant Get(const Member& member, std::span<const Variant> = {}) override {
    Unsupported(member.Text());
  }
  void Put(const Member& member, const Variant&, std::span<const Variant> = {}) override {
    Unsupported(member.Text());
  }
  Variant Call(const Member& member, std::span<Variant> = {}) override {
    Unsupported(member.Text());
  }

 protected:
  [[noreturn]] static void Unsupported(const std::string& member) {
    Raise(438, StandardDescription(438) + ": " + member, "Control");
  }
};

using ControlPtr = std::shared_ptr<Control>;

// A control array: element 0 placed at design time, further elements loaded
// at run time.
class ControlArray : public Object {
 public:
  virtual std::string Name() = 0;
  // The loaded element; error 340 when no element has that index.
  virtual ControlPtr Item(int16_t index) = 0;
  virtual bool Exists(int16_t index) = 0;
  // Creates element `index` from element 0: same container, left edge,
  // width, height, look and settings, hidden. Error 360 when that element is
  // already loaded, 340 when element 0 is missing.
  virtual ControlPtr Load(int16_t index) = 0;
  // Removes a run-time element; error 340 when it is not loaded, 362 for
  // element 0.
  virtual void Unload(int16_t index) = 0;
  virtual int16_t LBound() = 0;
  virtual int16_t UBound() = 0;
  virtual int16_t Count() = 0;
};

using ControlArrayPtr = std::shared_ptr<ControlArray>;

class Form : public Dispatch {
 public:
  // Design name ("frmDocCrystal", the caller's own name for its window).
  virtual std::string Name() = 0;

  virtual std::string Caption() = 0;
  virtual void Caption(const std::string& value) = 0;
  virtual int32_t Left() = 0;
  virtual void Left(int32_t value) = 0;
  virtual int32_t Top() = 0;
  virtual void Top(int32_t value) = 0;
  virtual int32_t Width() = 0;
  virtual void Width(int32_t value) = 0;
  virtual int32_t Height() = 0;
  virtual void Height(int32_t value) = 0;
  // The inner (client) area.
  virtual int32_t ScaleWidth() = 0;
  virtual int32_t ScaleHeight() = 0;
  virtual bool Visible() = 0;
  // 0 none, 1 fixed single, 2 sizable, 3 fixed dialog.
  virtual int16_t BorderStyle() = 0;
  virtual void BorderStyle(int16_t value) = 0;
  // The window icon, an object of the toolkit's own; none when empty.
  virtual ObjectPtr Icon() = 0;
  virtual void Icon(const ObjectPtr& value) = 0;

  // Shows the form; kModal returns when the user has closed it. `owner` is
  // the owner form, or none.
  virtual void Show(int32_t modal = kModeless, const FormPtr& owner = nullptr) = 0;
  virtual void Hide() = 0;
  // Closes the form and drops its run-time controls and state; using the
  // form again loads it anew from its design.
  virtual void Unload() = 0;
  virtual bool Loaded() = 0;
  // Repaints now.
  virtual void Refresh() = 0;
  // The native window handle, for parenting onto another window; 0 when the
  // toolkit has no native window for the form.
  virtual int64_t hWnd() { return 0; }

  // A single control by design name; error 438 when the form has none of
  // that name (also for the name of a control array).
  virtual ControlPtr GetControl(const std::string& name) = 0;
  // A control array by design name; error 438 when the form has none.
  virtual ControlArrayPtr GetControlArray(const std::string& name) = 0;

  // Element `index` of a control array: errors 438 and 340 as above.
  ControlPtr Element(const std::string& arrayName, int16_t index) {
    return GetControlArray(arrayName)->Item(index);
  }
};

// The toolkit itself.
class Forms {
 public:
  virtual ~Forms() = default;
  // Processes the window events waiting in the queue, then returns; the
  // caller's windows and other user-interface code may run inside.
  virtual void DoEvents() = 0;
  // The same for a caller that waits for the user in a loop: it may first
  // sleep until an event comes (a moment at most), so the wait costs no
  // processor time.
  virtual void WaitForEvents() { DoEvents(); }
};

}  // namespace tarvonel
