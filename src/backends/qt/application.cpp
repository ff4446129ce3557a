#include "backends/qt/application.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "core/error.h"

namespace tarvonel::qt {

void EnsureQtWidgets() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      Raise(err::kCannotCreateObject, "As janelas precisam de uma aplicação Qt com widgets", "Tarvonel.Qt");
    return;
  }
  if (!std::getenv("QT_QPA_PLATFORM") && !DisplayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps the arguments for the application's lifetime, which is the process's.
  static int argc = 1;
  static char name[] = "tarvonel";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  app->setApplicationName("Tarvonel");
  app->setQuitOnLastWindowClosed(false);
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

namespace {
double Dpi(bool across) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen == nullptr ? 96.0 : (across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
  return dpi > 0 ? dpi : 96.0;
}
}  // namespace

double TwipsPerPixelX() { return 1440.0 / Dpi(true); }
double TwipsPerPixelY() { return 1440.0 / Dpi(false); }
int PixelsX(int32_t twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int PixelsY(int32_t twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }
int32_t TwipsX(int pixels) { return static_cast<int32_t>(std::lround(pixels * TwipsPerPixelX())); }
int32_t TwipsY(int pixels) { return static_cast<int32_t>(std::lround(pixels * TwipsPerPixelY())); }

void ReportHandlerError(QWidget* parent) {
  const Error e = CurrentError();
  QMessageBox box(QMessageBox::Warning, "Tarvonel",
                  QString::fromStdString("Erro " + std::to_string(e.Number()) + " (" + e.Description() + ")"),
                  QMessageBox::Ok, parent);
  box.button(QMessageBox::Ok)->setText("OK");
  box.exec();
}

}  // namespace tarvonel::qt
