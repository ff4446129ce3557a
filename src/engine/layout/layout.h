// Laying a filled report out into pages of positioned items, apart from any
// painting: the renderer only draws what this produces. Positions are twips
// from the page's top-left corner.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/paint/barcode.h"
#include "engine/layout/font_metrics.h"
#include "engine/paint/image.h"
#include "engine/template/template.h"
#include "core/date.h"
#include "core/regional.h"
#include "core/variant.h"

namespace tarvonel::engine {

// One line of text; `x` is where the text starts (alignment applied) and
// `baseline` the y of its baseline.
struct TextItem {
  double x = 0, y = 0, width = 0, height = 0;
  double baseline = 0;
  std::string text;
  FontStyle font;
  uint32_t color = 0x000000;  // 0xRRGGBB
};
struct LineItem {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 20;
};
struct BoxItem {
  double x = 0, y = 0, width = 0, height = 0;
  double lineWidth = 20;
  double cornerRadius = 0;  // rounded corners (a label's outline)
  bool ellipse = false;     // the ellipse inside the box instead (a round label)
};
struct BarcodeItem {
  double x = 0, y = 0, width = 0, height = 0;
  Symbology symbology = Symbology::Code128;
  std::string data;
  std::vector<Rect> bars;  // relative to x, y
  double module = 0;       // the X-dimension in twips
};
// An image scaled to fit its object's box with its proportions kept;
// `x, y, width, height` is the area it covers.
struct ImageItem {
  double x = 0, y = 0, width = 0, height = 0;
  std::shared_ptr<const Image> image;
};
using PageItem = std::variant<TextItem, LineItem, BoxItem, BarcodeItem, ImageItem>;

struct Page {
  std::vector<PageItem> items;
};

struct Document {
  std::string title;
  PageSize size;
  std::vector<Page> pages;
};

// The rows of a report: one value per column, in the order of `columns`.
struct DataSet {
  std::vector<ColumnRef> columns;
  std::vector<std::vector<Variant>> rows;
  // The source sorted the rows in the runtime's order (Query::order).
  bool ordered = false;
  // Index of a column (letter case ignored), or -1.
  int Index(const ColumnRef& c) const;
};

// Told the number of pages so far at every new page and every few bands, so
// that a caller can keep its windows alive during a long layout. It may throw
// to abandon the layout.
using LayoutProgress = std::function<void(size_t pages)>;

// Current values of the parameters, by name (letter case ignored).
using ParameterValues = std::map<std::string, std::vector<Variant>>;
std::string ParameterKey(const std::string& name);

struct LayoutContext {
  FontMetrics* metrics = nullptr;
  const Regional* regional = nullptr;
  Date printDate;
  // The page setup to use instead of the template's (the report's own,
  // after the caller changed paper or margins).
  const PageSetup* page = nullptr;
  // Rows of a subreport object for one value of its linked main column.
  std::function<DataSet(const ReportObject& subreport, const Variant& linkValue)> subreportData;
  LayoutProgress progress;  // optional
};

// Lays out `t` with its page setup over `data`.
Document LayoutReport(const Template& t, const DataSet& data, const ParameterValues& params,
                      const LayoutContext& ctx);

// The value of an expression for one row outside a layout (the Excel
// export): page 1 of 1.
Variant EvaluateForRow(const Expression& e, const DataSet& d, int row, const ParameterValues& params,
                       const Regional& regional, Date printDate);

// `s` in lines no wider than `width`: broken at blanks (the blank dropped)
// and at line breaks; a word wider than the line is broken between
// characters, and a line always takes at least one character.
std::vector<std::string> WrapText(FontMetrics& m, const FontStyle& f, std::string_view s, double width);

// The text a value prints as: numbers with the regional separators (fixed
// decimals, every digit, when `decimals` >= 0), dates in the short date format, Booleans
// as "Verdadeiro"/"Falso", Null as nothing.
std::string FormatValue(const Variant& v, int decimals, const Regional& regional);

}  // namespace tarvonel::engine
