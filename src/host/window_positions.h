// Where the host's Qt windows were: the viewer and the prompt windows are
// put back where the user left them, in janelas.ini of the user's
// configuration folder, with the settings class's keys (Maximised, Left,
// Top, Width, Height; twips; Left and Top are the frame's corner, Width and
// Height the inside).
//
// A window opens on the screen it was closed on, its frame (title bar and
// border counted) 4 px inside that screen's work area (panels left out).
// Nothing stored: the window manager places it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/platform.h"

namespace tarvonel::host {

// $XDG_CONFIG_HOME/tarvonel/janelas.ini, else ~/.config/tarvonel/janelas.ini.
std::string WindowPositionsPath();

// A rectangle of the desk, in pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The window manager's frame around a window's inside, in pixels.
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What the window system tells about the desk a window opens on.
struct Desk {
  std::vector<PixelRect> areas;   // each screen's work area; the primary first
  FrameMargins frame;             // the frame this window has (or will have)
  std::vector<PixelRect> others;  // frames of the other open windows of its kind
};

// A window's place: its frame's corner and its inside's size, in pixels.
struct WindowPlace {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

// Kept `place` on the screen holding most of its frame (the primary when
// none does: that screen is gone), the frame 4 px inside the work area:
// moved first, cut only when moving is not enough. Empty when the inside
// would then be smaller than the minimums: the window stays as it is.
std::optional<WindowPlace> FitOnDesk(const WindowPlace& place, const Desk& desk, int minWidth, int minHeight);

// A window opening where another of its kind already stands moves down and
// right by a title bar, so neither hides the other (back to the work area's
// corner when that runs off it).
WindowPlace Cascade(const WindowPlace& place, const Desk& desk);

// The Qt side of a window: the desk it opens on, told when its frame is known.
struct DeskView {
  std::function<Desk(Form&)> desk;
  // Runs `framed` once the window manager has framed the shown window.
  std::function<void(Form&, std::function<void()> framed)> whenFramed;
};

// Opening: restores `window` from `section`, no smaller than the minimums
// (twips); closing: remembers its place there. Failures leave the window as
// it is.
void PlaceWindow(const Platform& platform, const DeskView& view, Form& window, const std::string& section,
                 bool opening, int32_t minWidth, int32_t minHeight);

// The same for a window that is not a form: `window` answers Left, Top,
// Width, Height and WindowState and takes Move, in twips; restored as the
// settings class restores a form, without the desk's frames.
void PlaceObject(const Platform& platform, const ObjectPtr& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight);

// The zoom the user chose last in a window (key "Zoom" of `section`), 0 for
// none; and keeping a new choice.
int16_t RecalledZoom(const Platform& platform, const std::string& section);
void RememberZoom(const Platform& platform, const std::string& section, int16_t zoom);

}  // namespace tarvonel::host
