#include "engine/layout/label_sheet.h"

#include <cmath>

#include "engine/paint/barcode.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;

PageSetup Paper(int16_t size, double widthMm = 0, double heightMm = 0) {
  PageSetup p;
  p.paperSize = size;
  p.customWidth = static_cast<int32_t>(std::lround(widthMm * kTwipsPerMm));
  p.customHeight = static_cast<int32_t>(std::lround(heightMm * kTwipsPerMm));
  return p;
}

// Geometry in millimetres, as the stock is sold.
StockSheet Mm(const char* name, const char* description, PageSetup paper, int32_t columns, int32_t rows,
              double w, double h, double left, double top, double hPitch, double vPitch) {
  return {name, description, paper, columns, rows, w * kTwipsPerMm, h * kTwipsPerMm, left * kTwipsPerMm,
          top * kTwipsPerMm, hPitch * kTwipsPerMm, vPitch * kTwipsPerMm};
}

// Geometry in inches, for the US stock.
StockSheet In(const char* name, const char* description, PageSetup paper, int32_t columns, int32_t rows,
              double w, double h, double left, double top, double hPitch, double vPitch) {
  return {name, description, paper, columns, rows, w * 1440, h * 1440, left * 1440, top * 1440,
          hPitch * 1440, vPitch * 1440};
}

// Moves an item of any kind by dx, dy: items with two ends move both.
template <class Item>
void Move(Item& it, double dx, double dy) {
  if constexpr (requires { it.x1; it.y1; it.x2; it.y2; }) {
    it.x1 += dx;
    it.x2 += dx;
    it.y1 += dy;
    it.y2 += dy;
  } else {
    it.x += dx;
    it.y += dy;
    if constexpr (requires { it.baseline; }) it.baseline += dy;
  }
}

// A label's place on the sheet, on whole steps of 1/300 inch (at most 0.04 mm
// off), so that the barcodes laid out on the label keep whole printer dots.
LabelSlot Snapped(LabelSlot s) {
  return {std::round(s.x / kModuleStep) * kModuleStep, std::round(s.y / kModuleStep) * kModuleStep};
}

// The whole number a parameter holds, or `fallback` when it holds none or 0
// (the report job gives an empty entry of a number parameter as 0).
int32_t ParameterNumber(const ParameterValues& params, const std::string& name, int32_t fallback,
                        const Regional& regional) {
  const auto it = params.find(ParameterKey(name));
  if (it == params.end() || it->second.empty() || it->second.front().IsNull() || it->second.front().IsEmpty())
    return fallback;
  const double v = CDbl(it->second.front(), regional);
  if (v == 0) return fallback;
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 1e6)
    Raise(tarvonel::err::kInvalidPropertyValue,
          "O parâmetro " + name + " tem de ser um número inteiro, não " + CStr(it->second.front(), regional),
          "Tarvonel.Report");
  return static_cast<int32_t>(v);
}

}  // namespace

const std::vector<StockSheet>& StockSheets() {
  using namespace paper;
  static const std::vector<StockSheet> kSheets = {
      Mm("a4-3x8", "A4, 3 x 8 etiquetas de 70 x 37 mm", Paper(kA4), 3, 8, 70, 37, 0, 0.5, 70, 37),
      Mm("a4-3x7", "A4, 3 x 7 etiquetas de 70 x 42,3 mm", Paper(kA4), 3, 7, 70, 42.3, 0, 0.45, 70, 42.3),
      Mm("a4-2x7", "A4, 2 x 7 etiquetas de 99,1 x 38,1 mm", Paper(kA4), 2, 7, 99.1, 38.1, 4.65, 15.15, 101.6,
         38.1),
      Mm("a4-2x8", "A4, 2 x 8 etiquetas de 99,1 x 33,9 mm", Paper(kA4), 2, 8, 99.1, 33.9, 4.65, 12.9, 101.6,
         33.9),
      Mm("a4-3x8-63x34", "A4, 3 x 8 etiquetas de 63,5 x 33,9 mm", Paper(kA4), 3, 8, 63.5, 33.9, 7.25, 12.9,
         66, 33.9),
      Mm("a4-3x7-63x38", "A4, 3 x 7 etiquetas de 63,5 x 38,1 mm", Paper(kA4), 3, 7, 63.5, 38.1, 7.25, 15.15,
         66, 38.1),
      Mm("a4-2x4", "A4, 2 x 4 etiquetas de 99,1 x 67,7 mm", Paper(kA4), 2, 4, 99.1, 67.7, 4.65, 13.1, 101.6,
         67.7),
      Mm("a4-5x13", "A4, 5 x 13 etiquetas de 38,1 x 21,2 mm", Paper(kA4), 5, 13, 38.1, 21.2, 4.65, 10.7, 40.6,
         21.2),
      Mm("a4-1x1", "A4, uma etiqueta de 210 x 297 mm", Paper(kA4), 1, 1, 210, 297, 0, 0, 210, 297),
      In("letter-3x10", "Letter, 3 x 10 etiquetas de 2 5/8 x 1 pol.", Paper(kLetter), 3, 10, 2.625, 1, 0.1875,
         0.5, 2.75, 1),
      In("letter-2x5", "Letter, 2 x 5 etiquetas de 4 x 2 pol.", Paper(kLetter), 2, 5, 4, 2, 0.15625, 0.5,
         4.1875, 2),
      Mm("roll-100x50", "rolo, uma etiqueta de 100 x 50 mm por página", Paper(kCustom, 100, 50), 1, 1, 100, 50,
         0, 0, 100, 50),
      Mm("roll-100x150", "rolo, uma etiqueta de 100 x 150 mm por página", Paper(kCustom, 100, 150), 1, 1, 100,
         150, 0, 0, 100, 150),
      Mm("roll-62x29", "rolo, uma etiqueta de 62 x 29 mm por página", Paper(kCustom, 62, 29), 1, 1, 62, 29, 0, 0,
         62, 29),
  };
  return kSheets;
}

const StockSheet* FindStockSheet(const std::string& name) {
  for (const StockSheet& s : StockSheets())
    if (text::EqualsIgnoreCase(name, s.name)) return &s;
  return nullptr;
}

std::string StockSheetNames() {
  std::string out;
  for (const StockSheet& s : StockSheets()) out += (out.empty() ? "" : ", ") + std::string(s.name);
  return out;
}

PageSetup LabelPage(const PageSetup& report, const LabelSheetDef& sheet) {
  PageSetup p = report;
  p.paperSize = paper::kCustom;
  p.orientation = paper::kPortrait;
  p.customWidth = static_cast<int32_t>(std::lround(sheet.labelWidth));
  p.customHeight = static_cast<int32_t>(std::lround(sheet.labelHeight));
  return p;
}

LabelSlot SlotOf(const LabelSheetDef& sheet, int32_t position) {
  const int32_t p = position - 1;
  const int32_t column = sheet.downFirst ? p / sheet.rows : p % sheet.columns;
  const int32_t row = sheet.downFirst ? p % sheet.rows : p / sheet.columns;
  return {sheet.leftMargin + column * sheet.horizontalPitch, sheet.topMargin + row * sheet.verticalPitch};
}

Document PlaceOnSheets(Document labels, const LabelSheetDef& sheet, PageSize paper, int32_t firstPosition,
                       int32_t copies) {
  Document out;
  out.title = labels.title;
  out.size = paper;
  const int32_t perSheet = sheet.PerSheet();
  int32_t position = perSheet + 1;  // no sheet yet
  const auto newSheet = [&] {
    out.pages.emplace_back();
    if (!sheet.outline) return;
    auto& items = out.pages.back().items;
    for (int32_t p = 1; p <= perSheet; ++p) {
      const LabelSlot s = Snapped(SlotOf(sheet, p));
      items.emplace_back(BoxItem{s.x, s.y, sheet.labelWidth, sheet.labelHeight, 5.0});
    }
  };
  for (size_t l = 0; l < labels.pages.size(); ++l) {
    for (int32_t c = 0; c < copies; ++c) {
      if (position > perSheet) {
        newSheet();
        position = out.pages.size() == 1 ? firstPosition : 1;
      }
      const LabelSlot s = Snapped(SlotOf(sheet, position++));
      auto& items = out.pages.back().items;
      const bool last = c + 1 == copies;  // the label's own items move to their last place
      for (PageItem& label : labels.pages[l].items) {
        PageItem item = last ? std::move(label) : label;
        std::visit([&](auto& it) { Move(it, s.x, s.y); }, item);
        items.push_back(std::move(item));
      }
    }
  }
  if (out.pages.empty()) newSheet();
  return out;
}

Document LayoutLabelSheets(const Template& t, const DataSet& data, const ParameterValues& params,
                           const LayoutContext& ctx) {
  const LabelSheetDef& sheet = *t.labels;
  const PageSetup& report = ctx.page ? *ctx.page : t.page;
  const Regional& regional = *ctx.regional;
  const int32_t first =
      sheet.firstPositionParameter.empty()
          ? sheet.firstPosition
          : ParameterNumber(params, sheet.firstPositionParameter, sheet.firstPosition, regional);
  if (first < 1 || first > sheet.PerSheet())
    Raise(tarvonel::err::kInvalidPropertyValue,
          "A posição inicial " + std::to_string(first) + " não existe na folha de " +
              std::to_string(sheet.PerSheet()) + " etiquetas (1 a " + std::to_string(sheet.PerSheet()) + ")",
          "Tarvonel.Report");
  const int32_t copies = sheet.copiesParameter.empty()
                             ? sheet.copies
                             : ParameterNumber(params, sheet.copiesParameter, sheet.copies, regional);
  if (copies < 1 || copies > 999)
    Raise(tarvonel::err::kInvalidPropertyValue,
          "O número de cópias de cada etiqueta vai de 1 a 999, não " + std::to_string(copies), "Tarvonel.Report");

  const PageSetup labelPage = LabelPage(report, sheet);
  LayoutContext labelCtx = ctx;
  labelCtx.page = &labelPage;
  return PlaceOnSheets(LayoutReport(t, data, params, labelCtx), sheet, PageSizeOf(report), first, copies);
}

}  // namespace tarvonel::engine
