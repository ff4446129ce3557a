#include "host/window_positions.h"

#include <gtest/gtest.h>

namespace tarvonel::host {
namespace {

// openbox's frame in the tests' theme: a border of 2 and a 24 px title bar.
constexpr FrameMargins kFrame{2, 24, 2, 4};
const PixelRect kPanelled{0, 0, 1280, 860};      // 1280 x 900 with a 40 px panel at the foot
const PixelRect kSecond{1280, 0, 1280, 900};     // a second monitor on its right

struct FitCase {
  const char* what;
  std::vector<PixelRect> areas;
  WindowPlace stored;
  std::optional<WindowPlace> expected;
};

TEST(FitOnDeskTest, KeepsTheFrameFourPixelsInsideTheWorkAreaOfItsScreen) {
  const std::vector<FitCase> cases = {
      {"inside already", {kPanelled}, {100, 100, 400, 300}, WindowPlace{100, 100, 400, 300}},
      // The frame's border counts: 1280 - 4 - (400 + 2 + 2).
      {"past the right edge", {kPanelled}, {1100, 100, 400, 300}, WindowPlace{872, 100, 400, 300}},
      // Title bar and bottom border count, and the panel is no place for it: 860 - 4 - 328.
      {"over the panel", {kPanelled}, {100, 700, 400, 300}, WindowPlace{100, 528, 400, 300}},
      {"above and left of the screen", {kPanelled}, {-50, -80, 400, 300}, WindowPlace{4, 4, 400, 300}},
      // Moved to the margin, then cut between both margins.
      {"wider and taller than the screen", {kPanelled}, {0, 0, 1400, 900}, WindowPlace{4, 4, 1268, 824}},
      {"on the second monitor: kept", {kPanelled, kSecond}, {1400, 100, 400, 300}, WindowPlace{1400, 100, 400, 300}},
      {"mostly on the second monitor: inside it", {kPanelled, kSecond}, {1100, 100, 600, 300},
       WindowPlace{1284, 100, 600, 300}},
      {"past the second monitor's right edge", {kPanelled, kSecond}, {2400, 100, 400, 300},
       WindowPlace{2152, 100, 400, 300}},
      // Closed on a monitor that is gone: onto the primary.
      {"on a screen that is gone", {kPanelled}, {1400, 100, 400, 300}, WindowPlace{872, 100, 400, 300}},
      {"a screen too small for the minimums", {{0, 0, 310, 240}}, {0, 0, 400, 300}, std::nullopt},
  };
  for (const FitCase& c : cases) {
    const Desk desk{c.areas, kFrame, {}};
    EXPECT_EQ(FitOnDesk(c.stored, desk, 300, 200), c.expected) << c.what;
  }
}

TEST(CascadeTest, AWindowOpeningOnAnotherOfItsKindMovesByATitleBar) {
  const WindowPlace stored{100, 100, 400, 300};
  const std::vector<std::pair<std::vector<PixelRect>, WindowPlace>> cases = {
      {{}, stored},
      {{{500, 500, 404, 328}}, stored},                       // elsewhere: no need
      {{{100, 100, 404, 328}}, {124, 124, 400, 300}},          // on it: one title bar down
      {{{100, 100, 404, 328}, {124, 124, 404, 328}}, {148, 148, 400, 300}},
  };
  for (const auto& [others, expected] : cases) {
    const Desk desk{{kPanelled}, kFrame, others};
    EXPECT_EQ(Cascade(stored, desk), expected) << others.size() << " other(s)";
  }
  // Running off the work area starts again at its corner.
  const WindowPlace low{100, 520, 400, 300};
  const Desk desk{{kPanelled}, kFrame, {{100, 520, 404, 328}}};
  EXPECT_EQ(Cascade(low, desk), (WindowPlace{4, 4, 400, 300}));
}

}  // namespace
}  // namespace tarvonel::host
