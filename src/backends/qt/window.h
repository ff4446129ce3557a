// Qt windows: a form built from a window design (the same designs the
// console builds its windows from), with control arrays, properties of its
// own, modal and modeless display, and its buttons' handlers.
//
// Each control keeps its state in the console's control model, so both
// user interfaces answer and refuse the same members in the same way; the
// widget shows that state and writes the user's edits back into it.
// Geometry is in twips, converted with the screen's twips per pixel; Width
// and Height of a window are its inner (client) size.
//
// Showing modally runs a nested event loop that returns when the window is
// hidden or unloaded. Enter presses the default button, Esc the cancel
// button (else it closes the window as its close box does). While one of
// its handlers runs (a preview being laid out processes events meanwhile),
// the window takes no other press: its buttons are disabled until the
// handler returns, so no work starts inside another.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/control_model.h"
#include "ui/window_design.h"
#include "backends/qt/application.h"
#include "platform/forms.h"

class QWidget;
class QEventLoop;

namespace tarvonel::qt {

using ui::ControlDef;
using ui::Kind;
using ui::WindowDesign;

// What a window design alone does not say: the frame of the window.
struct WindowLook {
  bool dialog = false;         // fixed border, no minimise or maximise
  bool centerScreen = false;
  bool showInTaskbar = true;
  std::string icon;            // "frmDocCrystal" or empty
};

class QtWindow;
class QtControl;
using QtControlPtr = std::shared_ptr<QtControl>;

class QtWindow : public Form, public TopLevelWindow {
 public:
  // Runs when a control is clicked: the window and the control's index in
  // its array (-1 for a single control).
  using Handler = std::function<void(QtWindow&, int16_t index)>;
  // Runs when the user closes the window; true keeps it loaded (hidden),
  // false lets it unload as a closed window does.
  using CloseHandler = std::function<bool(QtWindow&)>;

  QtWindow(WindowDesign design, WindowLook look = {});
  ~QtWindow() override;

  void OnClick(const std::string& control, Handler handler);
  void OnClose(CloseHandler handler);
  // Runs just before the window is first shown, and when it unloads while
  // still loaded (to restore and remember its place).
  void OnPlacement(std::function<void(QtWindow&, bool opening)> hook) { placement_ = std::move(hook); }

  // The top-level widget (loads the window).
  QWidget* Widget();
  QWidget* TopWidget() override { return Widget(); }

  Variant Get(const Member& member, std::span<const Variant> args = {}) override;
  void Put(const Member& member, const Variant& value, std::span<const Variant> args = {}) override;
  Variant Call(const Member& member, std::span<Variant> args = {}) override;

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
  int32_t ScaleWidth() override { return Width(); }
  int32_t ScaleHeight() override { return Height(); }
  bool Visible() override;
  int16_t BorderStyle() override;
  void BorderStyle(int16_t value) override;
  ObjectPtr Icon() override;
  void Icon(const ObjectPtr& value) override;
  void Show(int32_t modal = kModeless, const FormPtr& owner = nullptr) override;
  void Hide() override;
  void Unload() override;
  bool Loaded() override { return state_ != nullptr; }
  void Refresh() override;
  int64_t hWnd() override;
  ControlPtr GetControl(const std::string& name) override;
  ControlArrayPtr GetControlArray(const std::string& name) override;

  // --- for the window's own widgets ---
  void Clicked(const std::string& control, int16_t index);
  // The user closed the window (close box or Esc without a cancel button).
  void ClosedByUser();
  void KeyPressed(int key);
  void WidgetHidden();
  void WidgetResized(int width, int height);
  // Tab order by TabIndex over every loaded control.
  void ApplyTabOrder();

 private:
  struct State;
  State& Load();
  void QuitModal();

  WindowDesign design_;
  WindowLook look_;
  std::unique_ptr<State> state_;
  std::map<std::string, Handler> clicks_;  // upper-cased control name
  CloseHandler onClose_;
  std::function<void(QtWindow&, bool)> placement_;
  std::vector<QEventLoop*> loops_;  // modal shows running, innermost last
  bool working_ = false;            // a control's handler is running
};

using QtWindowPtr = std::shared_ptr<QtWindow>;

// The Qt event queue: DoEvents processes what waits in it.
class QtForms : public Forms {
 public:
  void DoEvents() override;
  void WaitForEvents() override;
};

}  // namespace tarvonel::qt
