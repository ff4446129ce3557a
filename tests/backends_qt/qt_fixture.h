// The Qt user interface under test: a widgets application on the offscreen
// platform, started before anything else makes a GUI application, and a
// way to act on a window once its show has started its event loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "backends/qt/application.h"

namespace tarvonel::qt::testing {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureQtWidgets(); }
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The shown top-level window whose objectName (or, for dialogs without one,
// window title) is `name`; null when none.
inline QWidget* ShownWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->objectName() == name || w->windowTitle() == name)) return w;
  return nullptr;
}

// Runs `act` with the window `name` as soon as it is shown (inside its
// modal loop). When it never shows, every window is closed after two minutes
// so a test fails instead of hanging; a loaded machine is far quicker.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  const QDeadlineTimer deadline(120 * 1000);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act, deadline] {
    if (QWidget* w = ShownWindow(name)) {
      timer->stop();
      timer->deleteLater();
      act(w);
      return;
    }
    if (deadline.hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "window never shown: " << name.toStdString();
      for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    }
  });
  timer->start(10);
}

}  // namespace tarvonel::qt::testing
