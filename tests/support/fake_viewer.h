// A recording viewer toolkit: viewer windows built from a design, with their
// viewer controls. Everything logs to a CallLog, in order:
//   "<window>.<Member>=<value>", "<window>.Show(<modal>,<owner>)",
//   "<viewer>.<Member>=<value>", "<viewer>.#<id>=<value>" (display options by
//   id), "<viewer>.#<id>()" (methods by id), "<viewer>.IsBusy" (every read),
//   "CreateViewerWindow(<design name>)".
// A test can script the viewer's loading time (busyReads), press a viewer's
// print button, resize the window, and act while a modal window is shown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/viewer.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"  // Describe, FakeFailures

namespace tarvonel::testing {

// Logs each setter and call, prefixed with the design's name, and keeps the values set in public
// fields that tests can read or preset. Reads of properties other than IsBusy are not logged.
// Scripted `failures` are checked after logging, so a refused call still appears in the log.
class FakeReportViewer : public ReportViewer {
 public:
  // The starting position and size come from the design. The design is copied into `design_`, so
  // later changes to the caller's design do not reach this viewer.
  FakeReportViewer(CallLog& log, const ViewerControlDesign& design)
      : left(design.left), top(design.top), width(design.width), height(design.height),
        log_(log), design_(design) {}

  const std::string& ClassName() const { return design_.className; }

  // Presses the print button as the user would: raises the event with the
  // flag True and answers the flag as the handler left it.
  bool PressPrintButton() {
    log_.Add(design_.name + ".PrintButtonClicked");
    // Holds a reference to this viewer while the handler runs, so a handler that drops the window
    // or its viewers does not destroy the object mid-call.
    auto keep = shared_from_this();
    bool useDefault = true;
    // With no handler the answer stays True. A handler that sets the flag to False makes this
    // return False.
    if (printHandler) printHandler(useDefault);
    return useDefault;
  }

  // --- Control ---
  std::string Name() override { return design_.name; }
  int16_t TabIndex() override { return design_.tabIndex; }
  bool Visible() override { return visible; }
  void Visible(bool value) override {
    log_.Add(design_.name + ".Visible=" + (value ? "True" : "False"));
    visible = value;
  }
  void Move(int32_t l, std::optional<int32_t> t, std::optional<int32_t> w,
            std::optional<int32_t> h) override {
    std::string args = std::to_string(l);
    // Each missing optional argument logs as an empty slot. For example, Move(100, {}, 500, {})
    // logs "Move(100,,500,)" and changes only left and width.
    for (const auto& v : {t, w, h}) args += "," + (v ? std::to_string(*v) : std::string());
    log_.Add(design_.name + ".Move(" + args + ")");
    left = l;
    if (t) top = *t;
    if (w) width = *w;
    if (h) height = *h;
  }

  // --- ReportViewer ---
  std::shared_ptr<CrReport> ReportSource() override { return reportSource; }
  void ReportSource(const std::shared_ptr<CrReport>& report) override {
    log_.Add(design_.name + ".ReportSource=" + (report ? "Report" : "Nothing"));
    // The assignment is logged before the failure check and stored only if the check passes. A
    // refused assignment therefore keeps the previous report.
    failures.Check("ReportSource");
    reportSource = report;
  }
  void ViewReport() override {
    log_.Add(design_.name + ".ViewReport()");
    failures.Check("ViewReport");
    // The scripted ViewReport failure is checked first, so it wins over the kObjectNotSet raised
    // when no report source is set.
    if (reportSource == nullptr) Raise(err::kObjectNotSet, "FakeReportViewer");
  }
  void Refresh() override {
    log_.Add(design_.name + ".Refresh()");
    failures.Check("Refresh");
  }
  bool IsBusy() override {
    log_.Add(design_.name + ".IsBusy");
    // Every read is logged. With busyReads = 3, the first three reads answer True and the fourth
    // False, so a caller's wait loop shows as a run of IsBusy lines.
    if (busyReads > 0) {
      --busyReads;
      return true;
    }
    return false;
  }
  void Zoom(int16_t level) override {
    log_.Add(design_.name + ".Zoom(" + std::to_string(level) + ")");
    zoom = level;
  }
  // The named button properties share the `options` map with Get and Put by id. Setting
  // EnablePrintButton can thus be read back through Get with kEnablePrintButton, and the other way
  // round.
  bool EnablePrintButton() override { return Option(viewerid::kEnablePrintButton); }
  void EnablePrintButton(bool value) override {
    log_.Add(design_.name + ".EnablePrintButton=" + (value ? "True" : "False"));
    options[viewerid::kEnablePrintButton] = value;
  }
  bool EnableExportButton() override { return Option(viewerid::kEnableExportButton); }
  void EnableExportButton(bool value) override {
    log_.Add(design_.name + ".EnableExportButton=" + (value ? "True" : "False"));
    options[viewerid::kEnableExportButton] = value;
  }
  void OnPrintButtonClicked(PrintButtonHandler handler) override {
    printHandler = std::move(handler);
  }

  // --- members by id ---
  Variant Get(const Member& member, std::span<const Variant> = {}) override {
    // Only ids accepted by KnownOption are answered, each as the boolean stored under it; an
    // option never set reads False. A member given by name, or an unknown id, goes to Unsupported.
    if (!member.IsId() || !KnownOption(member.Id())) Unsupported(member.Text());
    return Variant(Option(member.Id()));
  }
  void Put(const Member& member, const Variant& value, std::span<const Variant> = {}) override {
    // Logged before the check, so even an unsupported member shows in the log. The value is stored
    // as a boolean through AsBool.
    log_.Add(design_.name + "." + member.Text() + "=" + Describe(value));
    if (!member.IsId() || !KnownOption(member.Id())) Unsupported(member.Text());
    options[member.Id()] = value.AsBool();
  }
  Variant Call(const Member& member, std::span<Variant> = {}) override {
    log_.Add(design_.name + "." + member.Text() + "()");
    // Only kPrintReport is accepted. It logs "<viewer>.<member>()", then checks the scripted
    // PrintReport failure, and returns an empty Variant.
    if (!member.IsId() || member.Id() != viewerid::kPrintReport) Unsupported(member.Text());
    failures.Check("PrintReport");
    return Variant();
  }

  // Ids never set read False, so every option starts off.
  bool Option(int32_t id) const {
    auto it = options.find(id);
    return it != options.end() && it->second;
  }

  std::shared_ptr<CrReport> reportSource;
  // Counts down by one on each IsBusy read and is never reset by the fake itself.
  int busyReads = 0;  // how many IsBusy reads answer True
  int16_t zoom = 100;
  bool visible = true;
  int32_t left, top, width, height;
  std::map<int32_t, bool> options;
  PrintButtonHandler printHandler;
  FakeFailures failures;

 private:
  // The option ids that Get and Put accept; any other id is rejected as unsupported.
  static bool KnownOption(int32_t id) {
    static const std::set<int32_t> ids = {251, 252, 254, 255, 256, 257, 258, 259, 260,
                                          261, 262, 264, 340, 341, 342, 343, 364, 365};
    return ids.count(id) > 0;
  }

  CallLog& log_;
  ViewerControlDesign design_;
};

// A window built from a design, with one FakeReportViewer per design viewer, all sharing the
// window's log. Show, Unload and CloseByUser drive the resize and unload handlers that the code
// under test registers. Each of them keeps a shared reference to the window while those handlers
// run.
class FakeViewerWindow : public ViewerWindow {
 public:
  FakeViewerWindow(CallLog& log, const ViewerFormDesign& design)
      : caption(design.caption), borderStyle(design.borderStyle), clientWidth(design.clientWidth),
        clientHeight(design.clientHeight), log_(log), name_(design.name) {
    // Viewers are keyed by name, so a later design viewer with the same name replaces an earlier
    // one.
    for (const auto& v : design.viewers)
      viewers[v.name] = std::make_shared<FakeReportViewer>(log, v);
  }

  // Uses at(), so an unknown name throws std::out_of_range. Viewer() instead raises
  // kMemberNotSupported.
  std::shared_ptr<FakeReportViewer> FakeViewer(const std::string& name) { return viewers.at(name); }

  // The user drags the window to a new inner size.
  void ResizeTo(int32_t width, int32_t height) {
    clientWidth = width;
    clientHeight = height;
    // Sets the client size without logging, then runs the resize handler as a user's drag would.
    RaiseResize();
  }
  // The user closes the window with its close box.
  void CloseByUser() {
    log_.Add(name_ + ".ClosedByUser");
    // Logs the user's action, then Close marks the window unloaded and hidden and runs the unload
    // handler.
    Close();
  }

  // --- Form ---
  std::string Name() override { return name_; }
  // A native handle of its own, so parenting can be checked.
  int64_t hWnd() override { return handle; }
  int64_t handle = 0x5150;
  std::string Caption() override { return caption; }
  void Caption(const std::string& v) override {
    log_.Add(name_ + ".Caption=" + v);
    caption = v;
  }
  // Position is fixed at 0; setting it does nothing and writes no log line.
  int32_t Left() override { return 0; }
  void Left(int32_t) override {}
  int32_t Top() override { return 0; }
  void Top(int32_t) override {}
  int32_t Width() override { return clientWidth + 240; }
  // The outer size is the client size plus 240 wide and 720 high. Setting Width to 4240 makes the
  // client 4000 wide and runs the resize handler.
  void Width(int32_t v) override { ResizeTo(v - 240, clientHeight); }
  int32_t Height() override { return clientHeight + 720; }
  void Height(int32_t v) override { ResizeTo(clientWidth, v - 720); }
  int32_t ScaleWidth() override { return clientWidth; }
  int32_t ScaleHeight() override { return clientHeight; }
  bool Visible() override { return visible; }
  int16_t BorderStyle() override { return borderStyle; }
  void BorderStyle(int16_t v) override {
    log_.Add(name_ + ".BorderStyle=" + std::to_string(v));
    borderStyle = v;
  }
  ObjectPtr Icon() override { return icon; }
  void Icon(const ObjectPtr& v) override {
    log_.Add(name_ + ".Icon=" + (v ? "Object" : "Nothing"));
    icon = v;
  }
  // A modal show runs `whileModal` (what the user does with the window),
  // then the user closes the window unless it was hidden or closed already.
  void Show(int32_t modal, const FormPtr& owner) override {
    log_.Add(name_ + ".Show(" + std::to_string(modal) + "," + (owner ? owner->Name() : "") + ")");
    // Showing an unloaded window logs the call, then raises kInvalidCall.
    if (!loaded) Raise(err::kInvalidCall, "FakeViewerWindow");
    failures.Check("Show");
    auto keep = shared_from_this();
    visible = true;
    // Only the first Show raises a resize, so the resize handler sees the initial layout exactly
    // once from showing.
    if (!shownOnce) {
      shownOnce = true;
      RaiseResize();
    }
    // A non-modal show returns with the window visible. A modal one runs the scripted whileModal,
    // then closes the window as the user would, unless whileModal hid or unloaded it.
    if (modal != kModal) return;
    if (whileModal) whileModal(*this);
    if (visible && loaded) CloseByUser();
  }
  void Hide() override {
    log_.Add(name_ + ".Hide()");
    visible = false;
  }
  void Unload() override {
    log_.Add(name_ + ".Unload()");
    // Logs every time but closes only a loaded window. A second Unload therefore does not run the
    // unload handler again.
    if (loaded) Close();
  }
  bool Loaded() override { return loaded; }
  void Refresh() override { log_.Add(name_ + ".Refresh()"); }
  ControlPtr GetControl(const std::string& name) override { return Viewer(name); }
  ControlArrayPtr GetControlArray(const std::string& name) override {
    // The window has no control arrays; any name raises kMemberNotSupported with the standard text
    // followed by the name.
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name,
          "FakeViewerWindow");
  }
  // Members by id or name are not supported on the window itself; each raises kMemberNotSupported
  // with the member's text.
  Variant Get(const Member& member, std::span<const Variant> = {}) override {
    Raise(err::kMemberNotSupported, member.Text(), "FakeViewerWindow");
  }
  void Put(const Member& member, const Variant&, std::span<const Variant> = {}) override {
    Raise(err::kMemberNotSupported, member.Text(), "FakeViewerWindow");
  }
  Variant Call(const Member& member, std::span<Variant> = {}) override {
    Raise(err::kMemberNotSupported, member.Text(), "FakeViewerWindow");
  }

  // --- ViewerWindow ---
  ReportViewerPtr Viewer(const std::string& name) override {
    auto it = viewers.find(name);
    if (it == viewers.end()) Raise(err::kMemberNotSupported, name, "FakeViewerWindow");
    return it->second;
  }
  void OnResize(std::function<void()> handler) override { resizeHandler = std::move(handler); }
  void OnUnload(std::function<void()> handler) override { unloadHandler = std::move(handler); }

  std::string caption;
  int16_t borderStyle;
  int32_t clientWidth, clientHeight;
  ObjectPtr icon;
  // A new window is loaded but not yet visible and has never been shown.
  bool visible = false, loaded = true, shownOnce = false;
  std::map<std::string, std::shared_ptr<FakeReportViewer>> viewers;
  std::function<void()> resizeHandler, unloadHandler;
  std::function<void(FakeViewerWindow&)> whileModal;
  FakeFailures failures;

 private:
  void RaiseResize() {
    auto keep = shared_from_this();
    if (resizeHandler) resizeHandler();
  }
  void Close() {
    auto keep = shared_from_this();
    // State changes before the handler runs, so the handler sees the window as already unloaded
    // and hidden.
    loaded = false;
    visible = false;
    if (unloadHandler) unloadHandler();
  }

  CallLog& log_;
  std::string name_;
};

// Keeps every window it builds, in creation order, so tests can reach a window after the code
// under test drops its own pointer.
class FakeViewerToolkit : public ViewerToolkit {
 public:
  explicit FakeViewerToolkit(CallLog& log) : log_(log) {}

  ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) override {
    log_.Add("CreateViewerWindow(" + design.name + ")");
    // The call is logged before the scripted failure is checked. A refused creation stores no
    // design and builds no window.
    failures.Check("CreateViewerWindow");
    lastDesign = design;
    auto window = std::make_shared<FakeViewerWindow>(log_, design);
    // Runs before the window is returned. A test can use it to preset busyReads, whileModal or
    // handlers before the code under test first touches the window.
    if (onCreate) onCreate(*window);
    windows.push_back(window);
    return window;
  }
  // The window created last, and one of its viewers.
  std::shared_ptr<FakeViewerWindow> Last() const { return windows.back(); }
  // Looks the name up with at(), so an unknown viewer name throws std::out_of_range.
  std::shared_ptr<FakeReportViewer> LastViewer(const std::string& name) const {
    return Last()->FakeViewer(name);
  }

  ViewerFormDesign lastDesign;
  std::vector<std::shared_ptr<FakeViewerWindow>> windows;
  std::function<void(FakeViewerWindow&)> onCreate;  // scripts each new window
  FakeFailures failures;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
