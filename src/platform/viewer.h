// The report viewer of the forms toolkit: the viewer control that shows an
// open report with its own toolbar (page navigation, zoom, print, export),
// and the window that carries such controls. The report job's viewer form
// (frmDocCrystal) is built on a window that the toolkit creates from the
// form's design.
//
// Geometry is in twips. Events are raised synchronously on the
// user-interface thread; a window or control keeps itself alive while it
// raises one, so a handler may drop the last other reference to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace tarvonel {

class CrReport;

// Class names of the two viewer controls, one per runtime generation.
inline constexpr char kViewerClass10[] = "CrystalActiveXReportViewerLib10Ctl.CrystalActiveXReportViewer";
inline constexpr char kViewerClass85[] = "CRVIEWERLibCtl.CRViewer";

// Member ids of the viewer control, reached through Dispatch (Put for the
// Boolean display options, Call for the methods). Every option takes effect
// at once and answers its value through Get.
namespace viewerid {
inline constexpr int32_t kDisplayGroupTree = 251;
inline constexpr int32_t kDisplayToolbar = 252;
inline constexpr int32_t kEnableNavigationControls = 254;
inline constexpr int32_t kEnableStopButton = 255;
inline constexpr int32_t kEnablePrintButton = 256;  // same as EnablePrintButton
inline constexpr int32_t kEnableZoomControl = 257;
inline constexpr int32_t kEnableCloseButton = 258;
inline constexpr int32_t kEnableProgressControl = 259;
inline constexpr int32_t kEnableSearchControl = 260;
inline constexpr int32_t kEnableRefreshButton = 261;
inline constexpr int32_t kEnableDrillDown = 262;
inline constexpr int32_t kEnableAnimationControl = 264;
inline constexpr int32_t kDisplayTabs = 340;
inline constexpr int32_t kDisplayBorder = 341;
inline constexpr int32_t kDisplayBackgroundEdge = 342;
inline constexpr int32_t kEnableExportButton = 343;  // same as EnableExportButton
inline constexpr int32_t kEnableSelectExpertButton = 364;
inline constexpr int32_t kEnablePopupMenu = 365;
// Method, no arguments: prints the shown report on the report's printer,
// without the viewer's own print dialog.
inline constexpr int32_t kPrintReport = 352;
}  // namespace viewerid

// A viewer control on a viewer window. The typed members are the ones read
// and written by name; other members are reached by id (viewerid) through
// Get, Put and Call, and an unknown id raises error 438.
class ReportViewer : public Control {
 public:
  // The report to show; none until assigned. Assigning does not load it.
  virtual std::shared_ptr<CrReport> ReportSource() = 0;
  virtual void ReportSource(const std::shared_ptr<CrReport>& report) = 0;
  // Starts loading and showing ReportSource (error 91 when none is set).
  // Loading may go on in the background; IsBusy tells when it is done.
  virtual void ViewReport() = 0;
  // Reloads the shown report from its current data and parameter values.
  virtual void Refresh() = 0;
  // True while the viewer is still loading; processing window events lets
  // it move on.
  virtual bool IsBusy() = 0;
  // 1 fits the whole page, 2 fits the page width, 25 to 400 a percentage.
  virtual void Zoom(int16_t level) = 0;
  virtual bool EnablePrintButton() = 0;
  virtual void EnablePrintButton(bool value) = 0;
  virtual bool EnableExportButton() = 0;
  virtual void EnableExportButton(bool value) = 0;

  // Shown state and geometry are the control's own.
  bool Visible() override = 0;
  void Visible(bool value) override = 0;
  void Move(int32_t left, std::optional<int32_t> top = std::nullopt,
            std::optional<int32_t> width = std::nullopt,
            std::optional<int32_t> height = std::nullopt) override = 0;

  // The print-button event: raised when the user presses the viewer's print
  // button, before the viewer prints. The handler sets `UseDefault` (True
  // when raised): True lets the viewer go on with its own printing (its
  // print dialog, then the report's printer), False stops it. One handler;
  // setting another replaces it, an empty one removes it.
  using PrintButtonHandler = std::function<void(bool& UseDefault)>;
  virtual void OnPrintButtonClicked(PrintButtonHandler handler) = 0;
};

using ReportViewerPtr = std::shared_ptr<ReportViewer>;

// A viewer control as placed on a form's design.
struct ViewerControlDesign {
  std::string name;       // "Visu_10"
  std::string className;  // kViewerClass10 or kViewerClass85
  int32_t left = 0, top = 0, width = 0, height = 0;
  int16_t tabIndex = 0;
};

// A viewer form's design: what the toolkit builds the window from.
struct ViewerFormDesign {
  std::string name;     // the form's design name
  std::string caption;
  int16_t borderStyle = 2;  // as Form::BorderStyle
  int32_t clientWidth = 0, clientHeight = 0;
  std::vector<ViewerControlDesign> viewers;
};

// A window carrying viewer controls. As a Form it has caption, icon, border
// style, modal and modeless show, hide, unload and inner size; GetControl
// answers its viewers too.
class ViewerWindow : public Form {
 public:
  // The viewer control of that design name; error 438 when there is none.
  virtual ReportViewerPtr Viewer(const std::string& name) = 0;

  // Raised when the window is first shown and whenever its inner size
  // changes afterwards.
  virtual void OnResize(std::function<void()> handler) = 0;
  // Raised once when the window closes for good: the user closed it, or
  // Unload was called. The window cannot be shown again afterwards.
  virtual void OnUnload(std::function<void()> handler) = 0;
};

using ViewerWindowPtr = std::shared_ptr<ViewerWindow>;

class ViewerToolkit {
 public:
  virtual ~ViewerToolkit() = default;
  // A new window built from `design`: loaded, hidden, with every viewer
  // control created by its class name and placed as designed, each with no
  // report. Raises error 429 when a viewer class is not available.
  virtual ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) = 0;
};

}  // namespace tarvonel
