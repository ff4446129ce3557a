// Page numbers, page counts and the totals that wait for the pages, filled
// in once the pages are known.
#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

// Totals of a page, and those that page headers and footers show, are
// known once the pages are.
bool Layouter::WaitsForPage(const ReportObject& o, const DataSet& d) const {
  if (o.source != FieldSource::Summary || &d != &data_) return false;
  return o.summary.scope == SummaryScope::Page || bandArea_ == AreaKind::PageHeader ||
         bandArea_ == AreaKind::PageFooter;
}

// The value of a total that waited for its page.
// `value`: what each row adds when a formula's total is asked; the
// summary's column otherwise.
Variant Layouter::PageSummary(const PendingField& p, const SummaryDef& m, const Summaries::RowValue* value) {
  Summaries& sums = *pageSums_;
  const auto over = [&](int begin, int end) { return value ? sums.Over(m, begin, end, *value) : sums.Over(m, begin, end); };
  std::vector<int> rows;
  const bool header = p.area == AreaKind::PageHeader, footer = p.area == AreaKind::PageFooter;
  if (m.scope == SummaryScope::Page) {
    if (!(header && m.running))
      for (int r : pageRows_[p.page])
        if (!m.running || footer || r <= p.row) rows.push_back(r);
    return value ? sums.OverRows(m, rows, *value) : sums.OverRows(m, rows);
  }
  if (m.scope == SummaryScope::Group) {
    int begin = 0, end = 0;
    if (!header && !footer) {
      sums.Range(m, p.row, begin, end);
      return over(begin, end);
    }
    // In a page area: the occurrence current on the page (in a footer, that
    // of the page's last row); running, up to the end of the page before
    // (header) or of this page (footer): what is carried over.
    const int row = footer ? lastRowBy_[p.page] : p.row;
    if (row < 0 || m.group < 0 || static_cast<size_t>(m.group) >= pageGroups_.Levels()) return over(0, 0);
    begin = pageGroups_.Start(static_cast<size_t>(m.group), row);
    end = pageGroups_.End(static_cast<size_t>(m.group), row);
    if (m.running) {
      int last = header ? (p.page > 0 ? lastRowBy_[p.page - 1] : -1) : lastRowBy_[p.page];
      if (footer && p.page + 1 == doc_.pages.size()) last = static_cast<int>(data_.rows.size()) - 1;
      end = std::clamp(last + 1, begin, end);
    }
    return over(begin, end);
  }
  // The report's total, or its running total: up to the end of the page
  // in a footer, up to the end of the page before in a header.
  const int all = static_cast<int>(data_.rows.size());
  if (!m.running) return over(0, all);
  int last = header ? (p.page > 0 ? lastRowBy_[p.page - 1] : -1) : lastRowBy_[p.page];
  if (footer && p.page + 1 == doc_.pages.size()) last = all - 1;
  return over(0, last + 1);
}

// The page's number within its numbering (the report, or the occurrence of
// a group that resets it), and how many pages that numbering has.
int Layouter::PageNumberOf(size_t page) const {
  const auto after = std::upper_bound(numberingStarts_.begin(), numberingStarts_.end(), page);
  const size_t start = after == numberingStarts_.begin() ? 0 : *(after - 1);
  return static_cast<int>(page - start + 1);
}

int Layouter::PageCountOf(size_t page) const {
  const auto after = std::upper_bound(numberingStarts_.begin(), numberingStarts_.end(), page);
  const size_t end = after == numberingStarts_.end() ? doc_.pages.size() : *after;
  const size_t start = after == numberingStarts_.begin() ? 0 : *(after - 1);
  return static_cast<int>(end - start);
}

void Layouter::ResolvePageFields() {
  pageGroups_ = GroupIndex(t_, data_);
  pageSums_ = std::make_unique<Summaries>(data_, pageGroups_);
  // The last main row on or before each page.
  lastRowBy_.assign(doc_.pages.size(), -1);
  for (size_t q = 0; q < doc_.pages.size(); ++q) {
    if (q > 0) lastRowBy_[q] = lastRowBy_[q - 1];
    if (q < pageRows_.size())
      for (int r : pageRows_[q]) lastRowBy_[q] = std::max(lastRowBy_[q], r);
  }
  for (const PendingField& p : pending_) {
    TextItem& it = std::get<TextItem>(doc_.pages[p.page].items[p.item]);
    const ReportObject& o = *p.object;
    if (o.source == FieldSource::Formula && !p.bound) {
      // A formula with totals of its page: evaluated whole, now that the pages are known.
      RowScope scope(data_, p.row, params_, ctx_, PageNumberOf(p.page), PageCountOf(p.page));
      scope.returned = &returned_;
      scope.totals = [this, &p](const AggregateCall& call) {
        const SummaryDef& m = CallDef(call, t_, p.area, p.group, true);
        const Summaries::RowValue value = RowValueOf(call, data_, params_);
        return PageSummary(p, m, &value);
      };
      const Variant v = o.formula->Evaluate(scope);
      it.text = FormatValue(v, o.decimals, *ctx_.regional);
      if (IsExact(v) && m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
      else if (!IsExact(v)) it.text = Fit(o.font, it.text.substr(0, it.text.find('\n')), o.width);
    } else if (p.bound) {
      const PageScope pages(*ctx_.regional, ctx_.printDate, PageNumberOf(p.page), PageCountOf(p.page));
      const Variant v = p.bound->Evaluate(pages);
      it.text = FormatValue(v, o.decimals, *ctx_.regional);
      if (IsExact(v) && m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
      else if (!IsExact(v)) it.text = Fit(o.font, it.text.substr(0, it.text.find('\n')), o.width);
    } else if (o.source == FieldSource::Summary) {
      const Variant v = PageSummary(p, o.summary);
      it.text = FormatValue(v, o.decimals, *ctx_.regional);
      if (IsExact(v) && m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
      else if (!IsExact(v)) it.text = Fit(o.font, it.text.substr(0, it.text.find('\n')), o.width);
    } else if (o.source == FieldSource::PageOfPages) {
      it.text = "Página " + std::to_string(PageNumberOf(p.page)) + " de " + std::to_string(PageCountOf(p.page));
    } else {
      it.text = std::to_string(o.source == FieldSource::PageNumber ? PageNumberOf(p.page) : PageCountOf(p.page));
      if (m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
    }
    it.x = AlignedX(o, o.font, p.originX + o.x, it.text);
  }
}

}  // namespace layout_impl
}  // namespace tarvonel::engine
