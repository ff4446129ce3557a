#include "backends/qt/system.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "backends/qt/application.h"

namespace tarvonel::qt {

namespace {
QSize ScreenSize() {
  EnsureQtWidgets();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? QSize(1024, 768) : screen->geometry().size();
}
}  // namespace

double QtScreenMetrics::Width() { return ScreenSize().width() * TwipsPerPixelX(); }
double QtScreenMetrics::Height() { return ScreenSize().height() * TwipsPerPixelY(); }
double QtScreenMetrics::TwipsPerPixelX() {
  EnsureQtWidgets();
  return qt::TwipsPerPixelX();
}
double QtScreenMetrics::TwipsPerPixelY() {
  EnsureQtWidgets();
  return qt::TwipsPerPixelY();
}

int64_t QtWindowManager::SetParent(int64_t child, int64_t parent) {
  EnsureQtWidgets();
  if (child == 0) return 0;
  QWidget* c = QWidget::find(static_cast<WId>(child));
  if (c == nullptr) return 0;
  QWidget* before = c->parentWidget();
  const int64_t previous = before != nullptr ? static_cast<int64_t>(before->window()->winId()) : 0;
  QWidget* p = parent == 0 ? nullptr : QWidget::find(static_cast<WId>(parent));
  const Qt::WindowFlags flags = c->windowFlags();
  const bool shown = c->isVisible();
  if (p != nullptr || parent == 0) {
    c->setParent(p, flags | Qt::Window);
  } else {
    // A window of another toolkit: owned through the window system.
    c->winId();
    if (QWindow* handle = c->windowHandle()) handle->setTransientParent(QWindow::fromWinId(static_cast<WId>(parent)));
  }
  if (shown) c->show();
  return previous;
}

}  // namespace tarvonel::qt
