#include "engine/layout/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

std::string ReturnedKey(const std::string& subreport, const std::string& name) {
  return text::UCase(subreport) + "." + text::UCase(name);
}

Document Layouter::Run() {
  doc_.title = t_.title;
  const PageSetup& page = ctx_.page ? *ctx_.page : t_.page;
  doc_.size = PageSizeOf(page);
  left_ = page.leftMargin;
  top_ = page.topMargin;
  right_ = doc_.size.width - page.rightMargin;
  // With no row, a no-data area prints alone: no page header nor footer.
  noDataOnly_ = data_.rows.empty() && Find(t_, AreaKind::NoData);
  double footer = 0;
  if (const AreaDef* a = Find(t_, AreaKind::PageFooter); a && !noDataOnly_)
    for (const SectionDef& s : a->sections)
      if (!s.suppress) footer += s.height;
  bottom_ = doc_.size.height - page.bottomMargin - footer;

  NewPage(data_.rows.empty() ? -1 : 0);
  Flow(t_, data_, params_, left_);
  PlacePendingHeader(pendingRow_);
  if (!noDataOnly_) PageFooters();
  ResolvePageFields();
  return std::move(doc_);
}

// Page footers sit at the foot of every page; the last page takes the
// last-page footer instead, when the template has one, on a page of its
// own when the body left it too little room.
void Layouter::PageFooters() {
  const AreaDef* pageFooter = Find(t_, AreaKind::PageFooter);
  const AreaDef* lastFooter = Find(t_, AreaKind::LastPageFooter);
  const double pageBottom = doc_.size.height - (ctx_.page ? *ctx_.page : t_.page).bottomMargin;
  double lastBottom = bottom_;
  if (lastFooter) {
    lastBottom = pageBottom;
    for (const SectionDef& s : lastFooter->sections)
      if (!s.suppress) lastBottom -= s.height;
    if (y_ > lastBottom && bodyBands_ > 0) {
      NewPage(mainRow_);
      PlacePendingHeader(mainRow_);
    }
  }
  for (size_t p = 0; p < doc_.pages.size(); ++p) {
    const bool last = lastFooter && p + 1 == doc_.pages.size();
    const AreaDef* a = last ? lastFooter : pageFooter;
    if (!a) continue;
    double y = last ? lastBottom : bottom_;
    scopePage_ = static_cast<int>(p + 1);
    for (const SectionDef& s : a->sections) {
      area_ = a;
      // Its totals and page values are a page footer's.
      bandArea_ = AreaKind::PageFooter;
      const bool suppressed = Suppressed(s, data_, params_, -1);
      Band band = suppressed ? Band{} : MakeBand(s, data_, params_, -1, left_);
      bandArea_ = AreaKind::Details;
      area_ = nullptr;
      if (suppressed) continue;
      Emit(band, p, y);
      y += band.height;
    }
  }
  scopePage_ = 0;
}

const AreaDef* Layouter::Find(const Template& t, AreaKind kind) {
  for (const AreaDef& a : t.areas)
    if (a.kind == kind) return &a;
  return nullptr;
}

// Opens a page. Its header waits for the page's first band, so that it shows
// the main report's row current there; `rowIfEmpty` is the row it shows if
// nothing follows.
void Layouter::NewPage(int rowIfEmpty) {
  PlacePendingHeader(pendingRow_);
  if (!doc_.pages.empty()) Progress();
  doc_.pages.emplace_back();
  pageRows_.emplace_back();
  bodyBands_ = 0;
  levelOnPage_ = -2;
  y_ = top_;
  bodyTop_ = y_;
  headerPending_ = true;
  pendingRow_ = rowIfEmpty;
}

// The page header always reads the main report's rows, whichever report is
// being laid out when the page breaks.
void Layouter::PlacePendingHeader(int mainRow) {
  if (!headerPending_) return;
  headerPending_ = false;
  if (noDataOnly_) return;
  // The page header may come in the middle of another area's section.
  const AreaDef* outer = area_;
  if (const AreaDef* a = Find(t_, AreaKind::PageHeader))
    for (const SectionDef& s : a->sections) {
      area_ = a;
      bandArea_ = AreaKind::PageHeader;
      const bool suppressed = Suppressed(s, data_, params_, mainRow);
      Band band = suppressed ? Band{} : MakeBand(s, data_, params_, mainRow, left_);
      bandArea_ = AreaKind::Details;
      if (suppressed) continue;
      Emit(band, doc_.pages.size() - 1, y_);
      y_ += band.height;
    }
  // A group that goes on over the page break shows its header again.
  if (!frames_.empty()) RepeatGroupHeaders(*frames_.front());
  area_ = outer;
  bodyTop_ = y_;
}

void Layouter::RepeatGroupHeaders(Frame& main) {
  for (size_t g = 0; g < main.open.size(); ++g) {
    if (main.open[g] < 0 || !main.t.groups[g].repeatHeader) continue;
    if (const AreaDef* a = main.t.FindArea(AreaKind::GroupHeader, static_cast<int>(g)))
      for (const SectionDef& s : a->sections) {
        area_ = a;
        if (Suppressed(s, main.d, params_, main.open[g])) continue;
        Band band = MakeBand(s, main.d, params_, main.open[g], left_);
        Emit(band, doc_.pages.size() - 1, y_);
        y_ += band.height;
      }
  }
}

void Layouter::TakePendingBreak() {
  if (!breakPending_) return;
  breakPending_ = false;
  NewPage(mainRow_);
}

void Layouter::Progress() {
  if (ctx_.progress) ctx_.progress(doc_.pages.size());
}

void Layouter::Emit(Band& band, size_t page, double top) {
  auto& items = doc_.pages[page].items;
  for (size_t i = 0; i < band.items.size(); ++i) {
    PageItem item = band.items[i];
    std::visit([&](auto& it) { Shift(it, top); }, item);
    for (size_t k = 0; k < band.pageFieldItems.size(); ++k)
      if (band.pageFieldItems[k] == i)
        pending_.push_back({page, items.size(), band.pageFields[k], band.originX, band.row, band.area,
                            band.group, FormulaOfItem(band, i)});
    items.push_back(std::move(item));
  }
}

void Layouter::Shift(TextItem& it, double dy) {
  it.y += dy;
  it.baseline += dy;
}

void Layouter::Shift(LineItem& it, double dy) {
  it.y1 += dy;
  it.y2 += dy;
}

void Layouter::Shift(BoxItem& it, double dy) { it.y += dy; }

// The rows of a 2-D symbol fall on whole steps of the page, as its columns do.
void Layouter::Shift(BarcodeItem& it, double dy) {
  it.y += dy;
  if (!IsTwoDimensional(it.symbology) || it.module < kModuleStep || it.bars.empty()) return;
  double top = it.bars.front().y;
  for (const Rect& r : it.bars) top = std::min(top, r.y);
  const double at = it.y + top;
  const double rem = at - std::floor(at / kModuleStep) * kModuleStep;
  if (rem < 1e-6 || kModuleStep - rem < 1e-6) return;
  const double move = top >= rem ? -rem : kModuleStep - rem;
  for (Rect& r : it.bars) r.y += move;
}

void Layouter::Shift(ImageItem& it, double dy) { it.y += dy; }

}  // namespace layout_impl

using layout_impl::Layouter;
using layout_impl::RowScope;

Variant EvaluateForRow(const Expression& e, const DataSet& d, int row, const ParameterValues& params,
                       const Regional& regional, Date printDate) {
  LayoutContext ctx;
  ctx.regional = &regional;
  ctx.printDate = printDate;
  return e.Evaluate(RowScope(d, row, params, ctx, 1, 1));
}

Document LayoutReport(const Template& t, const DataSet& data, const ParameterValues& params,
                      const LayoutContext& ctx) {
  if (!ctx.metrics || !ctx.regional) Raise(tarvonel::err::kInvalidCall, "Tarvonel.Report");
  return Layouter(t, data, params, ctx).Run();
}

}  // namespace tarvonel::engine
