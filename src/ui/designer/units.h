// Lengths as the designer shows them: millimetres, centimetres or inches on
// the screen, twips in the file and the model only. Snapping to a grid and
// to the edges of other objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvonel::designer {

enum class Unit { Millimetre, Centimetre, Inch };

// Twips in one unit (1440 an inch).
double TwipsPer(Unit unit);
// A length typed in `unit`, as the nearest whole twip.
int32_t ToTwips(double value, Unit unit);
double FromTwips(int32_t twips, Unit unit);
// The unit's short name as shown beside a number: "mm", "cm", "pol".
const char* UnitSymbol(Unit unit);
// Decimals worth showing in `unit`: enough to reach a twip back.
int UnitDecimals(Unit unit);

struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t Right() const { return x + width; }
  int32_t Bottom() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

// A guide shown while an edge is held by another object's edge.
struct Guide {
  bool vertical = true;  // a vertical line at `at` (x), else horizontal (y)
  int32_t at = 0;
};

struct Snapped {
  int32_t x = 0, y = 0;
  std::vector<Guide> guides;
};

// Where a rectangle being moved to (x, y) lands: each axis on its own, an
// edge (left/right, top/bottom) within `tolerance` twips of an edge of one
// of `others` is held there, and a guide drawn; otherwise the corner goes to
// the nearest multiple of `grid` (no grid: 0) when `toGrid`.
Snapped SnapMove(Rect moving, const std::vector<Rect>& others, int32_t grid, int32_t tolerance, bool toGrid);
// The nearest multiple of `grid` (grid 0: the value itself).
int32_t SnapToGrid(int32_t value, int32_t grid);

}  // namespace tarvonel::designer
