// Report templates: any text loads or raises the template error (or another
// error of the system's own); a template that loads is laid out with fixed
// font metrics over a few rows of mixed values, with a subreport's rows, and
// its query is built; its first and last pages are then painted, as the
// viewers paint them (real fonts, barcodes, boxes), into a small image.
// Nothing else may escape, and layout must finish.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/grouping.h"
#include "engine/layout/layout.h"
#include "engine/data/query.h"
#include "engine/paint/render.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::engine;
using namespace tarvonel::fuzz;

namespace {

// Values of every kind a data source gives, the hard numbers included.
Variant Value(size_t n) {
  switch (n % 14) {
    case 0: return Variant("Cliente " + std::to_string(n));
    case 1: return Variant(1.5 * static_cast<double>(n));
    case 2: return Variant(1e300);
    case 3: return Variant(-123456789012345678.0);
    case 4: return Variant(MakeDate(2024, 5, 17, 10, 30, 0));
    case 5: return Variant(Null{});
    case 6: return Variant(n % 2 == 0);
    case 7: return Variant(static_cast<int16_t>(-32768));
    case 8: return Variant(static_cast<int32_t>(2147483647));
    case 9: return Variant(std::string("Texto comprido que tem de ser partido em várias linhas quando o "
                                       "campo cresce, com acentuação e símbolos €"));
    case 10: return Variant(-0.0049999);
    case 11: return Variant(std::string());
    case 12: return Variant(4.9e-324);
    default: return Variant(std::string("ação ") + std::to_string(n));
  }
}

DataSet Rows(const std::vector<ColumnRef>& columns, size_t count, size_t seed) {
  DataSet d;
  d.columns = columns;
  for (size_t r = 0; r < count; ++r) {
    std::vector<Variant> row;
    for (size_t c = 0; c < columns.size(); ++c) row.push_back(Value(seed + r * 3 + c));
    d.rows.push_back(std::move(row));
  }
  return d;
}

ParameterValues Parameters(const Template& t, size_t seed) {
  ParameterValues values;
  for (const ParameterDef& p : t.parameters) {
    std::vector<Variant>& v = values[ParameterKey(p.name)];
    v = p.defaults;
    if (v.empty()) v.push_back(Value(seed + values.size()));
  }
  return values;
}

// Fixed decimals print every digit of a whole number (or "#" marks where it
// cannot be shown), never a cut one; any other number as its decimal
// rounded: the decimals asked for, within half of the last one (and the
// noise of a double's last places) of the number.
void FixedDecimals(double x, int decimals) {
  if (!std::isfinite(x) || decimals < 0 || Skipped("digits")) return;
  static const Regional regional = Regional::Portuguese();
  const std::string shown = FormatValue(Variant(x), decimals, regional);
  if (!shown.empty() && shown.find_first_not_of('#') == std::string::npos) return;
  std::string plain;
  for (char c : shown)
    if (c != '.') plain += c == ',' ? '.' : c;
  // The largest double has 309 whole digits; decimals are at most 22 here.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(x));
  const std::string expected(digits);
  if (!plain.empty() && plain[0] == '-') plain.erase(0, 1);
  if (x == std::trunc(x)) {
    Check(plain == expected, "a number keeps its digits", std::to_string(decimals) + " " + shown + " " + expected);
    return;
  }
  const size_t point = plain.find('.');
  const size_t shownDecimals = point == std::string::npos ? 0 : plain.size() - point - 1;
  const double a = std::fabs(x), ulp = std::nextafter(a, HUGE_VAL) - a;
  const double off = std::fabs(std::strtod(plain.c_str(), nullptr) - a);
  Check(shownDecimals == static_cast<size_t>(decimals) && off <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-12) + 8 * ulp,
        "a number shows its decimal, rounded", std::to_string(decimals) + " " + shown + " " + expected);
}

// Paints a page into a small image: the painter's faults show under the
// sanitizers, whatever the page holds.
void Paint(const Document& doc, size_t page) {
  constexpr int kWidth = 120, kHeight = 170;
  static std::vector<unsigned char> pixels(kWidth * kHeight * 4);
  if (doc.size.width <= 0 || doc.size.height <= 0) return;
  const double scale = std::min(kWidth / static_cast<double>(doc.size.width), kHeight / static_cast<double>(doc.size.height));
  PaintPageImage(doc, page, scale, pixels.data(), kWidth, kHeight, kWidth * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t control = in.Byte();
  std::string text = in.Rest();
  if (text.size() >= sizeof(double)) {  // the last bytes as a number, too
    double x;
    std::memcpy(&x, text.data() + text.size() - sizeof x, sizeof x);
    FixedDecimals(x, static_cast<int>(control % 24) - 1);
  }
  if (control & 1) text = "tarvonel-template 1\n" + text;

  Template t;
  try {
    t = ParseTemplate(text, "fuzz.rpt");
  } catch (const Error&) {
    return 0;  // a malformed template is refused with the system's error
  }

  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const size_t mainRows = (control >> 1) & 7;
  const size_t subRows = control >> 4;
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.printDate = MakeDate(2024, 5, 17);
  // Sorted as the runtime sorts what it fetches, for the groups.
  ctx.subreportData = [&](const ReportObject& o, const Variant&) {
    if (!o.subreport) return DataSet{};
    DataSet rows = Rows(UsedColumns(*o.subreport), subRows, control);
    SortRows(*o.subreport, rows);
    return rows;
  };
  try {
    BuildQuery(t, Parameters(t, control));
    DataSet rows = Rows(UsedColumns(t), mainRows, control);
    SortRows(t, rows);
    const Document doc = LayoutReport(t, rows, Parameters(t, control), ctx);
    for (const Page& page : doc.pages)
      for (const PageItem& item : page.items)
        if (const auto* x = std::get_if<TextItem>(&item))
          Check(std::isfinite(x->x) && std::isfinite(x->y), "text lands at a finite place", x->text);
    if (!doc.pages.empty() && !Skipped("paint")) {
      Paint(doc, 0);
      if (doc.pages.size() > 1) Paint(doc, doc.pages.size() - 1);
    }
  } catch (const Error&) {
    // an error of the system's own, such as an unknown paper size
  }
  return 0;
}
