// The report's areas in the order of its rows and groups: group headers
// and footers, sections kept together, subreports.
#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

// Report header, one band per row and section of the details (inside the
// headers and footers of their groups), report footer.
void Layouter::Flow(const Template& t, const DataSet& d, const ParameterValues& params, double originX) {
  const int last = static_cast<int>(d.rows.size()) - 1;
  frames_.push_back(std::make_unique<Frame>(t, d));
  if (const AreaDef* noData = t.FindArea(AreaKind::NoData); noData && d.rows.empty()) {
    Area(t, noData, d, params, -1, originX);
    KeepReturned(t, d, params);
    frames_.pop_back();
    return;
  }
  const AreaDef* reportHeader = t.FindArea(AreaKind::ReportHeader);
  // In printing order: on the first page the report header comes first and
  // the page header under it, as report tools print a title band.
  const bool first = depth_ == 0 && reportHeader && headerPending_ && doc_.pages.size() == 1;
  if (first) {
    holdPageHeader_ = true;
    heldHeaderHeight_ = 0;
    if (const AreaDef* a = Find(t_, AreaKind::PageHeader))
      for (const SectionDef& s : a->sections)
        if (!s.suppress) heldHeaderHeight_ += s.height;
  }
  Area(t, reportHeader, d, params, last >= 0 ? 0 : -1, originX);
  holdPageHeader_ = false;
  Rows(*frames_.back(), 0, 0, last + 1, params, originX);
  Area(t, t.FindArea(AreaKind::ReportFooter), d, params, last, originX);
  KeepReturned(t, d, params);
  frames_.pop_back();
}

// A subreport's returned values, over all its rows, for the main report to
// read once the subreport object has printed.
void Layouter::KeepReturned(const Template& t, const DataSet& d, const ParameterValues& params) {
  if (depth_ == 0) return;
  const int last = static_cast<int>(d.rows.size()) - 1;
  const AreaDef* outer = area_;
  const AreaKind outerKind = bandArea_;
  area_ = nullptr;
  bandArea_ = AreaKind::Details;
  for (const ReturnDef& r : t.returns) subReturns_[r.name] = r.value->Evaluate(Scope(d, params, last));
  area_ = outer;
  bandArea_ = outerKind;
}

// Before an occurrence of group `g`: a new page when the group asks for one
// and the page already holds rows or groups of its level, or when less room
// is left than it asks; page numbers start again when it resets them.
void Layouter::StartGroup(const GroupDef& g, size_t level, int row) {
  const bool ownPage = g.newPage || g.resetPageNumber;
  if (!ownPage && g.minSpace <= 0) return;
  if (depth_ == 0) mainRow_ = row;
  // A break waiting for something to print is taken now: this group prints.
  TakePendingBreak();
  if (ownPage && depth_ == 0 && levelOnPage_ >= static_cast<int>(level)) {
    NewPage(row);
  } else if (g.minSpace > 0 && y_ > bodyTop_ && y_ + g.minSpace > bottom_) {
    NewPage(row);
  }
  const size_t page = doc_.pages.size() - 1;
  if (g.resetPageNumber && depth_ == 0 && (numberingStarts_.empty() || numberingStarts_.back() != page) && page > 0)
    numberingStarts_.push_back(page);
}

// Lays a group footer out, then moves it down to the bottom of its page
// (above the page footer), when it printed all on one page.
template <class Lay>
void Layouter::AtPageBottom(const Lay& lay) {
  const bool outer = trackFirstBand_;
  trackFirstBand_ = true;
  firstBandPage_ = SIZE_MAX;
  lay();
  trackFirstBand_ = outer;
  if (firstBandPage_ == SIZE_MAX || firstBandPage_ + 1 != doc_.pages.size()) return;
  const double dy = bottom_ - y_;
  if (dy <= 0) return;
  auto& items = doc_.pages.back().items;
  for (size_t i = firstBandItem_; i < items.size(); ++i) std::visit([&](auto& it) { Shift(it, dy); }, items[i]);
  y_ = bottom_;
}

// Rows [begin, end) at group `level`: each occurrence of that group, or
// the details below the innermost group.
void Layouter::Rows(Frame& f, size_t level, int begin, int end, const ParameterValues& params, double originX) {
  if (level >= f.t.groups.size()) {
    const AreaDef* details = f.t.FindArea(AreaKind::Details);
    for (int r = begin; r < end; ++r) {
      if (r != begin || !orphanGuard_ || depth_ > 0) {
        Area(f.t, details, f.d, params, r, originX);
        continue;
      }
      // The group headers just printed stay with their first row: when
      // that row begins on a later page, they move there with it.
      const Snapshot guard = *orphanGuard_;
      const size_t from = guardLevel_;
      orphanGuard_.reset();
      rowFirstPage_ = SIZE_MAX;
      Area(f.t, details, f.d, params, r, originX);
      if (rowFirstPage_ == SIZE_MAX || rowFirstPage_ + 1 == guard.pages) continue;
      Restore(guard);
      mainRow_ = r;
      NewPage(r);
      for (size_t g = from; g < f.t.groups.size(); ++g) {
        Area(f.t, f.t.FindArea(AreaKind::GroupHeader, static_cast<int>(g)), f.d, params, r, originX);
        f.open[g] = r;
      }
      Area(f.t, details, f.d, params, r, originX);
    }
    return;
  }
  for (int r = begin; r < end; r = f.groups.End(level, r)) {
    const int groupEnd = f.groups.End(level, r);
    const auto lay = [&, r, groupEnd] {
      const int g = static_cast<int>(level);
      StartGroup(f.t.groups[level], level, r);
      // A header that may end a page waits for the first row below it.
      if (!orphanGuard_ && depth_ == 0 && bodyBands_ > 0) {
        orphanGuard_ = Save();
        guardLevel_ = level;
      }
      Area(f.t, f.t.FindArea(AreaKind::GroupHeader, g), f.d, params, r, originX);
      f.open[level] = r;
      Rows(f, level + 1, r, groupEnd, params, originX);
      const AreaDef* footer = f.t.FindArea(AreaKind::GroupFooter, g);
      if (footer && f.t.groups[level].footerAtBottom)
        AtPageBottom([&] { Area(f.t, footer, f.d, params, groupEnd - 1, originX); });
      else
        Area(f.t, footer, f.d, params, groupEnd - 1, originX);
      f.open[level] = -1;
    };
    if (f.t.groups[level].keepTogether) KeepTogether(lay);
    else lay();
  }
}

Layouter::Snapshot Layouter::Save() const {
  Snapshot s;
  s.pages = doc_.pages.size();
  s.items = doc_.pages.back().items.size();
  s.pending = pending_.size();
  s.pageRows = pageRows_.size();
  s.rowsOnPage = pageRows_.back().size();
  s.bodyBands = bodyBands_;
  s.y = y_;
  s.bodyTop = bodyTop_;
  s.headerPending = headerPending_;
  s.pendingRow = pendingRow_;
  s.mainRow = mainRow_;
  s.lastCountedRow = lastCountedRow_;
  s.levelOnPage = levelOnPage_;
  s.numberingStarts = numberingStarts_.size();
  if (!frames_.empty()) s.open = frames_.front()->open;
  return s;
}

void Layouter::Restore(const Snapshot& s) {
  doc_.pages.resize(s.pages);
  doc_.pages.back().items.resize(s.items);
  pending_.resize(s.pending);
  pageRows_.resize(s.pageRows);
  pageRows_.back().resize(s.rowsOnPage);
  bodyBands_ = s.bodyBands;
  y_ = s.y;
  bodyTop_ = s.bodyTop;
  headerPending_ = s.headerPending;
  pendingRow_ = s.pendingRow;
  mainRow_ = s.mainRow;
  lastCountedRow_ = s.lastCountedRow;
  levelOnPage_ = s.levelOnPage;
  numberingStarts_.resize(s.numberingStarts);
  if (!frames_.empty()) frames_.front()->open = s.open;
}

// Lays a part out on one page: when it runs over a page break from a page
// that already holds something, it starts again on a new page; when it
// does not fit a whole page either, it prints where it began, as it comes.
template <class Lay>
void Layouter::KeepTogether(const Lay& lay) {
  const Snapshot before = Save();
  const bool fresh = bodyBands_ == 0;
  lay();
  if (fresh || doc_.pages.size() == before.pages) return;
  Restore(before);
  NewPage(mainRow_);
  const size_t fromPage = doc_.pages.size();
  lay();
  if (doc_.pages.size() == fromPage) return;
  Restore(before);
  lay();
}

void Layouter::Area(const Template& t, const AreaDef* a, const DataSet& d, const ParameterValues& params,
                    int row, double originX) {
  if (!a) return;
  if (depth_ == 0) mainRow_ = row;
  const AreaDef* outer = area_;
  for (const SectionDef& s : a->sections) {
    area_ = a;
    if (Suppressed(s, d, params, row)) continue;
    if (s.keepTogether) KeepTogether([&] { Section(t, *a, s, d, params, row, originX); });
    else Section(t, *a, s, d, params, row, originX);
  }
  area_ = outer;
}

void Layouter::Section(const Template&, const AreaDef& a, const SectionDef& s, const DataSet& d,
                       const ParameterValues& params, int row, double originX) {
  {
    if (++bands_ % kBandsPerProgress == 0) Progress();
    Band band = MakeBand(s, d, params, row, originX);
    TakePendingBreak();
    if (!holdPageHeader_) PlacePendingHeader(mainRow_);
    // A band that does not fit goes to a new page, unless it is the first
    // on its page (a band taller than the page prints clipped). Under a
    // report header, the page header still to come keeps its room.
    const double room = bottom_ - (holdPageHeader_ && headerPending_ ? heldHeaderHeight_ : 0);
    if (y_ + band.height > room && y_ > bodyTop_) {
      NewPage(mainRow_);
      PlacePendingHeader(mainRow_);
    }
    const double top = y_;
    const size_t bandPage = doc_.pages.size() - 1;
    ++bodyBands_;
    if (depth_ == 0) {
      const int groups = static_cast<int>(t_.groups.size());
      const int level = a.kind == AreaKind::ReportHeader                                         ? -1
                        : a.kind == AreaKind::GroupHeader || a.kind == AreaKind::GroupFooter ? a.group
                                                                                               : groups;
      levelOnPage_ = std::max(levelOnPage_, level);
    }
    if (trackFirstBand_ && firstBandPage_ == SIZE_MAX) {
      firstBandPage_ = bandPage;
      firstBandItem_ = doc_.pages[bandPage].items.size();
    }
    // A page's rows, for its totals: the main report's rows whose details
    // begin on it.
    if (depth_ == 0 && a.kind == AreaKind::Details && row != lastCountedRow_) {
      pageRows_[bandPage].push_back(row);
      lastCountedRow_ = row;
      rowFirstPage_ = bandPage;
    }
    Emit(band, bandPage, top);
    double end = top + band.height;
    for (size_t k = 0; k < band.subreports.size(); ++k) {
      const ReportObject* sub = band.subreports[k];
      // A subreport prints from its object's top, on the band's page.
      if (doc_.pages.size() - 1 == bandPage) y_ = top + sub->y + band.subreportShift[k];
      const Variant* cell = Cell(d, row, sub->linkColumn);
      const Variant link = cell ? *cell : Variant();
      const DataSet subData = ctx_.subreportData ? ctx_.subreportData(*sub, link) : DataSet{};
      ParameterValues subParams;
      if (!sub->linkParameter.empty()) subParams[ParameterKey(sub->linkParameter)] = {link};
      ++depth_;
      Flow(*sub->subreport, subData, subParams, originX + sub->x);
      --depth_;
      for (const auto& [name, value] : subReturns_) returned_[ReturnedKey(sub->name, name)] = value;
      subReturns_.clear();
      end = doc_.pages.size() - 1 == bandPage ? std::max(end, y_) : y_;
    }
    y_ = end;
    // The break waits for something to print after it, so that the last
    // record leaves no blank page (one wasted label on a label printer).
    if (s.newPageAfter) breakPending_ = true;
  }
}

}  // namespace layout_impl
}  // namespace tarvonel::engine
