// The Qt user interface under test: a widgets application on the offscreen
// platform, started before anything else makes a GUI application, and a
// way to act on a window once its show has started its event loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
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
// modal loop). After five seconds without it, every window is closed so a
// test fails instead of hanging.
inline void WhenShown(const QString& name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act, ticks] {
    if (QWidget* w = ShownWindow(name)) {
      timer->stop();
      timer->deleteLater();
      act(w);
      return;
    }
    if (++*ticks > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "window never shown: " << name.toStdString();
      for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    }
  });
  timer->start(10);
}

}  // namespace tarvonel::qt::testing
