// The Qt widgets application of the process and the screen's twips.
#pragma once

#include <cstdint>
#include <string>

class QCoreApplication;
class QWidget;

namespace tarvonel::qt {

// Starts a QApplication once per process when none runs (offscreen when
// there is no display). Error 429 when the process already runs a Qt
// application without widgets.
void EnsureQtWidgets();

// Qt's own texts (file dialog, text menus, calendars) in Portuguese, from
// the system's Qt translations: done by EnsureQtWidgets.
void SpeakPortuguese(QCoreApplication& app);

// True when a display is there for windows (X11 or Wayland).
bool DisplayAvailable();

// Twips per pixel of the primary screen: 1440 over its logical dots per inch.
double TwipsPerPixelX();
double TwipsPerPixelY();
int PixelsX(int32_t twips);
int PixelsY(int32_t twips);
int32_t TwipsX(int pixels);
int32_t TwipsY(int pixels);

// The window members that window-position persistence reaches by name on
// `form` (whose top-level widget is `widget`): Left, Top, Width, Height and
// WindowState (0 normal, 1 minimised, 2 maximised) to read and write, and
// Move(left, top, width, height). True when `name` was one of them.
}  // namespace tarvonel::qt

#include <span>

#include "core/variant.h"
#include "platform/forms.h"

namespace tarvonel::qt {

// One of our windows with a top-level widget of its own (a designed window,
// the viewer).
class TopLevelWindow {
 public:
  virtual ~TopLevelWindow() = default;
  virtual QWidget* TopWidget() = 0;
};
// The top-level widget of `form`; null when it is not one of ours.
QWidget* TopLevelWidget(Form& form);

bool GetWindowMember(Form& form, QWidget* widget, const std::string& name, Variant& out);
bool PutWindowMember(Form& form, QWidget* widget, const std::string& name, const Variant& value);
bool CallWindowMember(Form& form, const std::string& name, std::span<Variant> args);

// Shows an error of a window's own code, which nothing above the event loop
// could take: "Erro n (description)" in a message box.
void ReportHandlerError(QWidget* parent);

}  // namespace tarvonel::qt
