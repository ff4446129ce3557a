// frmDocCrystal: the report job's viewer form. It carries two viewer
// controls, Visu_10 for runtime version 10 and Visu_85 for version 8.5,
// stretched over its whole client area, and handles Visu_10's print button.
//
// Like any form it loads on first use: the toolkit builds its window from
// the design below and the load handler sets the viewers' display options.
// Unload closes the window (and drops Eu); the next use loads it anew.
// Create it with std::make_shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/viewer.h"

namespace tarvonel {

class CrystalReportMain;

class frmDocCrystal : public Form {
 public:
  explicit frmDocCrystal(const Platform& platform);
  ~frmDocCrystal() override;
  frmDocCrystal(const frmDocCrystal&) = delete;
  frmDocCrystal& operator=(const frmDocCrystal&) = delete;

  // The design the toolkit builds the window from.
  static ViewerFormDesign Design();

  // The job whose report Visu_10 shows; read by Visu_10's print button.
  std::shared_ptr<CrystalReportMain> Eu;

  // The viewers (load the form).
  ReportViewerPtr Visu_10();
  ReportViewerPtr Visu_85();

  // --- Form: every member but Loaded loads the form first ---
  std::string Name() override { return "frmDocCrystal"; }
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
  int32_t ScaleWidth() override;
  int32_t ScaleHeight() override;
  bool Visible() override;
  int16_t BorderStyle() override;
  void BorderStyle(int16_t value) override;
  ObjectPtr Icon() override;
  void Icon(const ObjectPtr& value) override;
  void Show(int32_t modal = kModeless, const FormPtr& owner = nullptr) override;
  void Hide() override;
  // Closes the window; an unloaded form stays unloaded.
  void Unload() override;
  bool Loaded() override { return window_ != nullptr; }
  void Refresh() override;
  // The window's handle, for parenting it onto the host's window.
  int64_t hWnd() override;
  ControlPtr GetControl(const std::string& name) override;
  ControlArrayPtr GetControlArray(const std::string& name) override;

  // Late-bound members: Caption, and Eu (read as the job, written with a
  // job or Nothing). Others raise error 438.
  Variant Get(const Member& member, std::span<const Variant> args = {}) override;
  void Put(const Member& member, const Variant& value, std::span<const Variant> args = {}) override;
  Variant Call(const Member& member, std::span<Variant> args = {}) override;

 protected:
  // The form's event handlers, as the toolkit's events run them.
  void Form_Load();
  void Form_Resize();
  void Form_Unload();
  void Visu_10_PrintButtonClicked(bool& UseDefault);
  void Visu_85_PrintButtonClicked(bool& UseDefault);

 private:
  ViewerWindow& Window();  // loads the form when needed
  // Runs a handler raised by the toolkit: its errors are reported here,
  // since nothing above the toolkit's event loop could take them.
  template <class F>
  void RunHandler(const char* name, F&& handler);

  Platform platform_;
  ViewerWindowPtr window_;
};

}  // namespace tarvonel
