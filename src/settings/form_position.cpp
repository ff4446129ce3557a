// Window positions kept in the current section of the settings file. The
// window is any late-bound object with Left, Top, Width, Height, WindowState
// and Move.
#include <cmath>
#include <limits>

#include "core/convert.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "platform/screen.h"
#include "settings/ini_file.h"

namespace tarvonel {
namespace {

constexpr int32_t kMinimised = 1;
constexpr int32_t kMaximised = 2;
constexpr int kMarginPixels = 4;

Dispatch& Window(const Variant& frmThis) {
  const ObjectPtr object = frmThis.IsObject() ? frmThis.AsObject() : nullptr;
  if (!object) Raise(err::kObjectNotSet);
  const auto window = std::dynamic_pointer_cast<Dispatch>(object);
  if (!window) Raise(err::kMemberNotSupported);
  return *window;
}

// A result of the screen arithmetic stored in a 32-bit variable: whole twips,
// error 6 beyond the range.
int32_t ToLong(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= std::numeric_limits<int32_t>::min() &&
        rounded <= std::numeric_limits<int32_t>::max()))
    Raise(err::kOverflow);
  return static_cast<int32_t>(rounded);
}

// Sum of two 32-bit values, error 6 on overflow as the classic Long has it.
int32_t Add(int32_t a, int32_t b) {
  int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) Raise(err::kOverflow);
  return sum;
}

// Keeps [start, start + size) inside [margin, screen - margin), moving the
// start first and cutting the size only when that is not enough.
void Fit(int32_t& start, int32_t& size, double screen, double margin) {
  if (start < margin) start = ToLong(margin);
  if (Add(start, size) > screen - margin) {
    start = ToLong(screen - margin - size);
    if (start < margin) start = ToLong(margin);
    if (Add(start, size) > screen - margin) size = ToLong(screen - start - margin);
  }
}

}  // namespace

void cInifile::SaveFormPosition(const Variant& frmThis) {
  const std::string keyBefore = key_;
  try {
    Dispatch& window = Window(frmThis);
    const Regional& regional = Need(regional_);
    const int32_t state = CLng(window.Get("WindowState"), regional);
    if (state != kMinimised) {
      key_ = "Maximised";
      Value(state == kMaximised ? "1" : "0");
      // A maximised window keeps the place last stored in its normal state.
      if (state != kMaximised) {
        for (const char* name : {"Left", "Top", "Width", "Height"}) {
          key_ = name;
          Value(CStr(window.Get(name), regional));
        }
      }
    }
    key_ = keyBefore;
  } catch (...) {
    key_ = keyBefore;
    lastReturnCode_ = 0;
  }
}

void cInifile::LoadFormPosition(const Variant& frmThis, const Variant& lMinWidth,
                                const Variant& lMinHeight) {
  const std::string keyBefore = key_;
  const std::string defaultBefore = default_;
  try {
    // A missing key then reads as text that is not a number, and keeps the
    // window's own value.
    default_ = "FAIL";
    Dispatch& window = Window(frmThis);
    const Regional& regional = Need(regional_);
    const auto stored = [&](const char* name, const Variant& current) {
      key_ = name;
      return CLngDefault(Value(), CLng(current, regional));
    };

    int32_t left = stored("Left", window.Get("Left"));
    int32_t top = stored("Top", window.Get("Top"));
    int32_t width = stored("Width", window.Get("Width"));
    const double minWidth = CDbl(lMinWidth, regional);
    if (width < minWidth) width = CLng(lMinWidth, regional);
    int32_t height = stored("Height", window.Get("Height"));
    const double minHeight = CDbl(lMinHeight, regional);
    if (height < minHeight) height = CLng(lMinHeight, regional);

    ScreenMetrics& screen = Need(screen_);
    const double marginX = kMarginPixels * screen.TwipsPerPixelX();
    const double marginY = kMarginPixels * screen.TwipsPerPixelY();
    const double screenWidth = screen.Width();
    const double screenHeight = screen.Height();
    Fit(left, width, screenWidth, marginX);
    Fit(top, height, screenHeight, marginY);

    // On a screen too small for the minimum size the window stays put.
    if (width >= minWidth && height >= minHeight) {
      Variant bounds[] = {Variant(left), Variant(top), Variant(width), Variant(height)};
      window.Call("Move", bounds);
    }

    // After the move, so the restored bounds are those of the normal state.
    key_ = "Maximised";
    if (CLngDefault(Value(), 0) != 0) window.Put("WindowState", Variant(kMaximised));

    key_ = keyBefore;
    default_ = defaultBefore;
  } catch (...) {
    key_ = keyBefore;
    default_ = defaultBefore;
    lastReturnCode_ = 0;
  }
}

}  // namespace tarvonel
