// Screen metrics of the real screen and parenting of real windows.
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <vector>

#include "platform/screen.h"
#include "platform/window_manager.h"

class QWidget;

namespace tarvonel::qt {

// The primary screen, in twips at its logical resolution (15 twips per
// pixel at 96 dots per inch).
class QtScreenMetrics : public ScreenMetrics {
 public:
  double Width() override;
  double Height() override;
  double TwipsPerPixelX() override;
  double TwipsPerPixelY() override;
};

// Window handles are the native ids of Qt windows. A child stays a window
// of its own, owned by its parent: above it, centred on it, and closed
// with it. A parent that is not one of ours becomes the transient parent.
class QtWindowManager : public WindowManager {
 public:
  int64_t SetParent(int64_t child, int64_t parent) override;
};

// The desk a top-level window opens on, in pixels: each screen's available
// geometry (panels left out; the primary first), the frame the window
// manager gives the window (before it is shown: the last frame seen on one
// of ours), and the frames of the other shown windows of the same name.
struct QtDesk {
  std::vector<QRect> areas;
  QMargins frame;
  std::vector<QRect> others;
};
QtDesk DeskOf(QWidget* window);

// Runs `framed` once the window manager has framed the shown `window`, or
// after a few seconds when none does.
void WhenFramed(QWidget* window, std::function<void()> framed);

}  // namespace tarvonel::qt
