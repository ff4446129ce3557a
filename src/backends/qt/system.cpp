/*
 * Reads the primary screen's size and twip scales, reparents native windows, and gathers where a
 * new top-level window may open. DeskOf combines each screen's free area, the window manager's
 * frame, and the frames of other visible windows. Those windows are our own windows with the same
 * object name plus every X client the window manager lists, which are read over xcb. FrameOf
 * records each non-empty frame in lastFrame, so a window that is not yet shown borrows the frame
 * seen last. WhenFramed polls until the window manager has framed a window, then runs a callback.
 */
#include "backends/qt/system.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "backends/qt/application.h"

namespace tarvonel::qt {

namespace {
QSize ScreenSize() {
  EnsureQtWidgets();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, sizes are reckoned from 1024 by 768 pixels.
  return screen == nullptr ? QSize(1024, 768) : screen->geometry().size();
}
}  // namespace

// Pixels are multiplied by twips per pixel: 1920 pixels at 15 twips per pixel give 28800 twips.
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

// Returns the native id of the old parent's top-level window. It returns 0 when child is 0, when
// no Qt widget has that id, or when the child had no parent.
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
    // Adding Qt::Window keeps the child a separate top-level window even while it has a parent. A
    // parent of 0 leaves it with no parent at all.
    c->setParent(p, flags | Qt::Window);
  } else {
    // A window of another toolkit: owned through the window system.
    c->winId();
    if (QWindow* handle = c->windowHandle()) handle->setTransientParent(QWindow::fromWinId(static_cast<WId>(parent)));
  }
  // Reparenting hides a widget, so a child that was visible is shown again.
  if (shown) c->show();
  return previous;
}

namespace {
// A window manager draws the same frame around all our windows of a kind:
// the last one seen foretells the next window's.
QMargins lastFrame;

// Returns empty margins for a null window, a hidden one, or one without a native handle.
QMargins FrameOf(QWidget* window) {
  const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
  if (handle == nullptr || !window->isVisible()) return {};
  const QMargins m = handle->frameMargins();
  if (!m.isNull()) lastFrame = m;
  return m;
}
}  // namespace

// The frames of the X clients the window manager lists (other programs'
// windows too: two of our processes' viewers must not cover each other).
std::vector<QRect> ClientFrames(QWidget* except) {
  std::vector<QRect> out;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return out;
  // The root window of the connection's first screen.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto atom = [c](const char* name) {
    // With only_if_exists set to 1, an atom the server does not know comes back as XCB_ATOM_NONE
    // instead of being created.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  };
  const xcb_atom_t clients = atom("_NET_CLIENT_LIST"), extents = atom("_NET_FRAME_EXTENTS");
  // Without _NET_CLIENT_LIST on the root window, the list stays empty.
  if (clients == XCB_ATOM_NONE) return out;
  // The window's own X window is left out of the list.
  const xcb_window_t own = except != nullptr ? static_cast<xcb_window_t>(except->internalWinId()) : 0;
  xcb_get_property_reply_t* list =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr);
  if (list == nullptr) return out;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
  // The value length is in bytes, so dividing by the 4-byte window id size gives the count of
  // clients.
  const int count = xcb_get_property_value_length(list) / static_cast<int>(sizeof(xcb_window_t));
  for (int i = 0; i < count; ++i) {
    const xcb_window_t w = windows[i];
    if (w == own) continue;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    xcb_get_property_reply_t* e =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (g != nullptr && t != nullptr) {
      uint32_t m[4] = {0, 0, 0, 0};  // left, right, top, bottom
      // _NET_FRAME_EXTENTS is four 32-bit cardinals, 16 bytes in all. Any other length counts as a
      // frame of zero.
      if (e != nullptr && xcb_get_property_value_length(e) == 16)
        std::memcpy(m, xcb_get_property_value(e), sizeof m);
      // A client at (100, 50) sized 800 by 600 with extents 2, 2, 30, 2 yields the frame (98, 20,
      // 804, 632).
      out.emplace_back(t->dst_x - static_cast<int>(m[0]), t->dst_y - static_cast<int>(m[2]),
                       g->width + static_cast<int>(m[0] + m[1]), g->height + static_cast<int>(m[2] + m[3]));
    }
    // Every reply is freed on each pass, including failed ones: free does nothing with a null
    // pointer.
    std::free(g);
    std::free(t);
    std::free(e);
  }
  std::free(list);
  return out;
}

QtDesk DeskOf(QWidget* window) {
  EnsureQtWidgets();
  QtDesk desk;
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen's area comes first, then the other screens in Qt's order.
  if (primary != nullptr) desk.areas.push_back(primary->availableGeometry());
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary) desk.areas.push_back(screen->availableGeometry());
  const QMargins own = FrameOf(window);
  // A window not yet framed takes the last frame recorded on any of our windows.
  desk.frame = own.isNull() ? lastFrame : own;
  if (window == nullptr) return desk;
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible()) continue;
    // The call is made for its side effect: it refreshes lastFrame from each visible window.
    FrameOf(other);
    // Among our own windows, only those with the same object name count as others.
    if (other->objectName() == window->objectName()) desk.others.push_back(other->frameGeometry());
  }
  for (const QRect& frame : ClientFrames(window)) desk.others.push_back(frame);
  return desk;
}

void WhenFramed(QWidget* window, std::function<void()> framed) {
  if (window == nullptr) return;
  // The timer is a child of the window, so it is destroyed with the window if the window goes
  // first.
  auto* poll = new QTimer(window);
  // After 5000 ms, framed runs whether or not a frame has appeared.
  const QDeadlineTimer limit(5000);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, window, framed, limit] {
    // Until the deadline, the timer keeps waiting while the window is hidden or its frame is still
    // empty.
    if (!window->isVisible() && !limit.hasExpired()) return;
    if (FrameOf(window).isNull() && !limit.hasExpired()) return;
    poll->stop();
    // deleteLater is used because this code runs inside the timer's own timeout.
    poll->deleteLater();
    framed();
  });
  // Checks every 25 ms.
  poll->start(25);
}

}  // namespace tarvonel::qt
