#include "ui/designer/units.h"

#include <cmath>
#include <cstdlib>

namespace tarvonel::designer {

double TwipsPer(Unit unit) {
  switch (unit) {
    case Unit::Millimetre: return 1440.0 / 25.4;
    case Unit::Centimetre: return 14400.0 / 25.4;
    case Unit::Inch: return 1440.0;
  }
  return 1;
}

int32_t ToTwips(double value, Unit unit) { return static_cast<int32_t>(std::lround(value * TwipsPer(unit))); }

double FromTwips(int32_t twips, Unit unit) { return twips / TwipsPer(unit); }

const char* UnitSymbol(Unit unit) {
  switch (unit) {
    case Unit::Millimetre: return "mm";
    case Unit::Centimetre: return "cm";
    case Unit::Inch: return "pol";
  }
  return "";
}

// A twip is 0.018 mm, 0.0018 cm, 0.0007 in: two, three and four decimals
// bring every whole twip back from what is shown.
int UnitDecimals(Unit unit) {
  switch (unit) {
    case Unit::Millimetre: return 2;
    case Unit::Centimetre: return 3;
    case Unit::Inch: return 4;
  }
  return 2;
}

int32_t SnapToGrid(int32_t value, int32_t grid) {
  if (grid <= 0) return value;
  return static_cast<int32_t>(std::lround(static_cast<double>(value) / grid) * grid);
}

namespace {

// The shift that brings one of the moving edges onto one of the others'
// edges, the nearest within tolerance; the edge it lands on.
std::optional<std::pair<int32_t, int32_t>> EdgeShift(const std::vector<int32_t>& moving,
                                                    const std::vector<int32_t>& fixed, int32_t tolerance) {
  std::optional<std::pair<int32_t, int32_t>> best;
  for (int32_t m : moving)
    for (int32_t f : fixed) {
      const int32_t shift = f - m;
      if (std::abs(shift) <= tolerance && (!best || std::abs(shift) < std::abs(best->first))) best = {{shift, f}};
    }
  return best;
}

}  // namespace

Snapped SnapMove(Rect moving, const std::vector<Rect>& others, int32_t grid, int32_t tolerance, bool toGrid) {
  std::vector<int32_t> xs, ys;
  for (const Rect& o : others) {
    xs.insert(xs.end(), {o.x, o.Right()});
    ys.insert(ys.end(), {o.y, o.Bottom()});
  }
  Snapped s{moving.x, moving.y, {}};
  if (auto e = EdgeShift({moving.x, moving.Right()}, xs, tolerance)) {
    s.x += e->first;
    s.guides.push_back({true, e->second});
  } else if (toGrid) {
    s.x = SnapToGrid(moving.x, grid);
  }
  if (auto e = EdgeShift({moving.y, moving.Bottom()}, ys, tolerance)) {
    s.y += e->first;
    s.guides.push_back({false, e->second});
  } else if (toGrid) {
    s.y = SnapToGrid(moving.y, grid);
  }
  return s;
}

}  // namespace tarvonel::designer
