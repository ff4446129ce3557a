#include "engine/layout/label_sheet.h"

#include <cmath>

#include "engine/paint/barcode.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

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

std::vector<PageItem> LabelEdges(const LabelSheetDef& sheet) {
  std::vector<PageItem> edges;
  const bool round = sheet.shape == LabelShape::Round;
  const double radius = round ? 0 : std::min(sheet.cornerRadius, std::min(sheet.labelWidth, sheet.labelHeight) / 2);
  for (int32_t p = 1; p <= sheet.PerSheet(); ++p) {
    const LabelSlot s = Snapped(SlotOf(sheet, p));
    BoxItem box{s.x, s.y, sheet.labelWidth, sheet.labelHeight, 5.0};
    box.cornerRadius = radius;
    box.ellipse = round;
    edges.emplace_back(box);
  }
  return edges;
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
    if (sheet.outline) out.pages.back().items = LabelEdges(sheet);
  };
  // Each label `copies` times in a row, or the whole run `copies` times.
  const size_t count = labels.pages.size();
  const size_t placements = count * static_cast<size_t>(copies);
  for (size_t n = 0; n < placements; ++n) {
    const size_t l = sheet.collate ? n % count : n / static_cast<size_t>(copies);
    const bool last = sheet.collate ? n / count + 1 == static_cast<size_t>(copies)
                                    : n % static_cast<size_t>(copies) + 1 == static_cast<size_t>(copies);
    // A collated copy starts a sheet of its own, so the piles part cleanly.
    if (sheet.collate && n > 0 && n % count == 0) position = perSheet + 1;
    if (position > perSheet) {
      newSheet();
      position = out.pages.size() == 1 ? firstPosition : 1;
    }
    const LabelSlot s = Snapped(SlotOf(sheet, position++));
    auto& items = out.pages.back().items;
    for (PageItem& label : labels.pages[l].items) {
      PageItem item = last ? std::move(label) : label;  // the label's own items move to their last place
      std::visit([&](auto& it) { Move(it, s.x, s.y); }, item);
      items.push_back(std::move(item));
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
