/*
 * Restores and remembers window geometry and zoom in an ini file under the user's configuration
 * folder, through the settings class cInifile. PlaceWindow reads twips, turns them into pixels,
 * fits the frame onto the work area of one screen with FitOnDesk, steps it clear of windows of its
 * kind with Cascade, and writes twips back. It also re-fits once the window manager reports the
 * real frame. PlaceObject hands geometry to the settings class alone, with no desk. RecalledZoom
 * and RememberZoom keep one "Zoom" key per section.
 */
#include "host/window_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/dispatch.h"
#include "platform/screen.h"
#include "settings/ini_file.h"

namespace tarvonel::host {

namespace {

constexpr int kMargin = 4;          // pixels between a restored frame and the work area's edge
constexpr int kTitleBar = 24;       // the cascade's step when the frame is not known yet
constexpr int kSameCorner = 2;      // pixels: two frames this close stand on top of each other
// Marks a key that is absent or not a number; it is distinct from any real stored coordinate,
// including 0 and negative values.
constexpr int32_t kNotStored = std::numeric_limits<int32_t>::min();

int FrameWidth(const WindowPlace& p, const FrameMargins& m) { return p.width + m.left + m.right; }
int FrameHeight(const WindowPlace& p, const FrameMargins& m) { return p.height + m.top + m.bottom; }

// Intersection area of `a` with the rectangle (x, y, w, h), or 0 when they do not cross; computed
// in long so large sizes do not overflow the product.
long Overlap(const PixelRect& a, int x, int y, int w, int h) {
  const long across = std::min<long>(a.x + a.width, x + w) - std::max(a.x, x);
  const long down = std::min<long>(a.y + a.height, y + h) - std::max(a.y, y);
  return across > 0 && down > 0 ? across * down : 0;
}

// The work area of the screen holding most of the frame; the primary's when
// none holds any of it.
PixelRect AreaOf(const WindowPlace& p, const Desk& desk) {
  // Needs a non-empty `areas`; FitOnDesk and Cascade check that before calling. Ties keep the
  // earlier screen, so the primary wins an even split.
  PixelRect best = desk.areas.front();
  long most = 0;
  for (const PixelRect& a : desk.areas) {
    const long o = Overlap(a, p.left, p.top, FrameWidth(p, desk.frame), FrameHeight(p, desk.frame));
    if (o > most) most = o, best = a;
  }
  return best;
}

// [start, start + size) inside [low + margin, high - margin): moved first,
// cut only when that is not enough.
void Fit(int& start, int& size, int low, int high) {
  // Example with low 0, high 1000 and size 200 from start 900: start becomes 796, which ends
  // exactly at 996, so the size stays. Size 1200 instead gives start 4 and size 992.
  if (start < low + kMargin) start = low + kMargin;
  if (start + size > high - kMargin) {
    start = high - kMargin - size;
    if (start < low + kMargin) start = low + kMargin;
    if (start + size > high - kMargin) size = high - kMargin - start;
  }
}

}  // namespace

std::string WindowPositionsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // Only absolute values are used; a relative XDG_CONFIG_HOME or HOME falls through, and with
  // neither the file goes under /tmp.
  if (config != nullptr && *config == '/') base = config;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') base = std::filesystem::path(home) / ".config";
  else base = "/tmp";
  return (base / "tarvonel" / "janelas.ini").string();
}

std::optional<WindowPlace> FitOnDesk(const WindowPlace& place, const Desk& desk, int minWidth, int minHeight) {
  // With no screens known the place comes back unchanged, never empty.
  if (desk.areas.empty()) return place;
  const FrameMargins& m = desk.frame;
  const PixelRect area = AreaOf(place, desk);
  WindowPlace out = place;
  // Fit works on the whole frame, margins included; the inside size is derived from the fitted
  // frame afterwards.
  int frameWidth = FrameWidth(place, m), frameHeight = FrameHeight(place, m);
  Fit(out.left, frameWidth, area.x, area.x + area.width);
  Fit(out.top, frameHeight, area.y, area.y + area.height);
  out.width = frameWidth - m.left - m.right;
  out.height = frameHeight - m.top - m.bottom;
  if (out.width < minWidth || out.height < minHeight) return std::nullopt;
  return out;
}

WindowPlace Cascade(const WindowPlace& place, const Desk& desk) {
  if (desk.areas.empty()) return place;
  const PixelRect area = AreaOf(place, desk);
  // The frame's top margin is taken as the title bar height; 24 px is used before the window
  // manager has reported it.
  const int step = desk.frame.top > 0 ? desk.frame.top : kTitleBar;
  const auto taken = [&desk](const WindowPlace& p) {
    return std::any_of(desk.others.begin(), desk.others.end(), [&p](const PixelRect& o) {
      return std::abs(o.x - p.left) <= kSameCorner && std::abs(o.y - p.top) <= kSameCorner;
    });
  };
  WindowPlace p = place;
  // Bounded at twice the number of other windows plus one, so a loop that keeps wrapping onto
  // taken corners still ends. It may then return a place that is still taken.
  for (size_t tries = 0; tries <= desk.others.size() * 2 && taken(p); ++tries) {
    p.left += step;
    p.top += step;
    if (p.left + FrameWidth(p, desk.frame) > area.x + area.width - kMargin ||
        p.top + FrameHeight(p, desk.frame) > area.y + area.height - kMargin) {
      // Running off the right or bottom edge restarts at the work area's corner, inside the
      // margin.
      p.left = area.x + kMargin;
      p.top = area.y + kMargin;
    }
  }
  return p;
}

void PlaceObject(const Platform& platform, const ObjectPtr& window, const std::string& section, bool opening,
                 int32_t minWidth, int32_t minHeight) {
  const std::string path = WindowPositionsPath();
  cInifile ini(platform);
  ini.Path(path);
  ini.Section(section);
  const Variant frm(window);
  if (opening) {
    ini.LoadFormPosition(frm, Variant(minWidth), Variant(minHeight));
    return;
  }
  std::error_code ec;
  // A failure to create the folder is ignored; the save that follows meets whatever the file
  // system allows.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ini.SaveFormPosition(frm);
}

int16_t RecalledZoom(const Platform& platform, const std::string& section) {
  cInifile ini(platform);
  ini.Path(WindowPositionsPath());
  ini.Section(section);
  ini.Key("Zoom");
  ini.Default("");
  // The empty default makes a missing key read as 0.
  const int32_t zoom = ini.CLngDefault(ini.Value(), 0);
  // Only 1 to 400 counts as a stored zoom; any other value reads as none.
  return zoom > 0 && zoom <= 400 ? static_cast<int16_t>(zoom) : 0;
}

void RememberZoom(const Platform& platform, const std::string& section, int16_t zoom) {
  const std::string path = WindowPositionsPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  cInifile ini(platform);
  ini.Path(path);
  ini.Section(section);
  ini.Key("Zoom");
  ini.Value(std::to_string(zoom));
}

void PlaceWindow(const Platform& platform, const DeskView& view, Form& window, const std::string& section,
                 bool opening, int32_t minWidth, int32_t minHeight) {
  const std::string path = WindowPositionsPath();
  cInifile ini(platform);
  ini.Path(path);
  ini.Section(section);
  if (!opening) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ini.SaveFormPosition(Variant(std::static_pointer_cast<Object>(window.shared_from_this())));
    return;
  }

  ScreenMetrics& screen = Need(platform.screen);
  const double across = screen.TwipsPerPixelX(), down = screen.TwipsPerPixelY();
  // Twips to pixels with rounding: at 15 twips per pixel, 9000 twips give 600 px; `tw` turns
  // pixels back into twips.
  const auto px = [](int32_t twips, double per) { return static_cast<int>(std::lround(twips / per)); };
  const auto tw = [](int pixels, double per) { return static_cast<int32_t>(std::lround(pixels * per)); };
  ini.Default("FAIL");  // a missing key reads as text that is no number
  const auto stored = [&ini](const char* key) {
    ini.Key(key);
    return ini.CLngDefault(ini.Value(), kNotStored);
  };
  const int32_t left = stored("Left"), top = stored("Top"), width = stored("Width"), height = stored("Height");
  const bool maximised = stored("Maximised") > 0;

  const int minW = px(minWidth, across), minH = px(minHeight, down);
  // A missing Width or Height falls back to the window's current size, then is raised to the
  // minimums.
  WindowPlace place{0, 0, px(width == kNotStored ? window.Width() : width, across),
                    px(height == kNotStored ? window.Height() : height, down)};
  place.width = std::max(place.width, minW);
  place.height = std::max(place.height, minH);
  // Without a desk callback the Desk is empty, so FitOnDesk and Cascade leave the place as it is.
  const Desk desk = view.desk ? view.desk(window) : Desk{};
  const auto apply = [&window, tw, across, down](const WindowPlace& p, bool move) {
    window.Width(tw(p.width, across));
    window.Height(tw(p.height, down));
    if (move) {
      window.Left(tw(p.left, across));
      window.Top(tw(p.top, down));
    }
  };

  if (left == kNotStored || top == kNotStored) {
    // Never placed by the user: the window manager chooses where; only the
    // size is kept on the primary screen.
    if (desk.areas.empty()) return apply(place, false);
    WindowPlace corner = place;
    corner.left = desk.areas.front().x;
    corner.top = desk.areas.front().y;
    // The size is fitted as if the frame stood at the primary's corner; the position is not
    // applied. When even the minimums do not fit, nothing changes.
    if (auto fitted = FitOnDesk(corner, desk, minW, minH)) apply(*fitted, false);
  } else {
    place.left = px(left, across);
    place.top = px(top, down);
    auto fitted = FitOnDesk(place, desk, minW, minH);
    if (!fitted) return;  // a screen too small for the minimums: left as it is
    // The cascaded place is kept only if it fits again; otherwise the first fitted place stands.
    if (auto moved = FitOnDesk(Cascade(*fitted, desk), desk, minW, minH)) fitted = moved;
    apply(*fitted, true);
  }
  // The state is set after the geometry, so the normal place is in the window before it is
  // maximised.
  if (maximised) window.Put("WindowState", Variant(int16_t{2}));
  if (maximised || !view.whenFramed || !view.desk) return;

  // The frame a window manager draws is known for sure once the window is
  // shown; a frame larger than foreseen is pulled back inside.
  std::weak_ptr<Object> weak = window.weak_from_this();
  // The callback holds only a weak pointer and copies `view`, so it neither keeps the form alive
  // nor depends on this call's locals.
  view.whenFramed(window, [weak, view, across, down, minW, minH, tw, px] {
    auto object = weak.lock();
    auto* w = dynamic_cast<Form*>(object.get());
    // The form may have been destroyed or unloaded before the frame was known; then nothing is
    // done.
    if (w == nullptr || !w->Loaded()) return;
    const WindowPlace now{px(w->Left(), across), px(w->Top(), down), px(w->Width(), across), px(w->Height(), down)};
    const auto fitted = FitOnDesk(now, view.desk(*w), minW, minH);
    // Writes happen only when the real frame makes the place differ, so an already fitting window
    // is left untouched.
    if (!fitted || *fitted == now) return;
    w->Width(tw(fitted->width, across));
    w->Height(tw(fitted->height, down));
    w->Left(tw(fitted->left, across));
    w->Top(tw(fitted->top, down));
  });
}

}  // namespace tarvonel::host
