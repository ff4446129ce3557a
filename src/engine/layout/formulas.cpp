// Expressions in the layout: formula fields, conditional suppression and
// formatting, and the totals they call.
#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

// The scope of `row` on the page being filled (or the page whose footer is
// laid out). TotalPages is not known yet.
RowScope Layouter::Scope(const DataSet& d, const ParameterValues& params, int row) {
  const size_t page = scopePage_ > 0 ? static_cast<size_t>(scopePage_ - 1) : doc_.pages.size() - 1;
  RowScope scope(d, row, params, ctx_, PageNumberOf(page), -1);
  scope.totals = [this, &d, &params, row](const AggregateCall& call) { return Total(call, d, row, params); };
  scope.returned = &returned_;
  return scope;
}

// The summary a total called in an expression stands for, as a `field`
// total would be: without a level, the group of a group's header or footer
// (`group` >= 0), the page in a page header or footer (`area`), the report
// elsewhere. One per call and level, kept for the summaries' caches.
const SummaryDef& Layouter::CallDef(const AggregateCall& call, const Template& t, AreaKind area, int group, bool main) {
  SummaryDef m;
  m.kind = static_cast<SummaryKind>(call.kind);
  m.running = call.running;
  const bool pageArea = area == AreaKind::PageHeader || area == AreaKind::PageFooter;
  if (call.over.empty()) {
    if (group >= 0) {
      m.scope = SummaryScope::Group;
      m.group = group;
    } else {
      m.scope = pageArea && main ? SummaryScope::Page : SummaryScope::Report;
    }
  } else if (text::EqualsIgnoreCase(call.over, "page")) {
    if (!main)
      Raise(tarvonel::err::kInvalidCall, "o total " + call.Key() + " pede a página, que um sub-relatório não tem",
            "Tarvonel.Report");
    m.scope = SummaryScope::Page;
  } else if (text::EqualsIgnoreCase(call.over, "report")) {
    m.scope = SummaryScope::Report;
  } else {
    m.scope = SummaryScope::Group;
    for (size_t i = 0; i < t.groups.size() && m.group < 0; ++i)
      if (text::EqualsIgnoreCase(t.groups[i].name, call.over)) m.group = static_cast<int>(i);
    if (m.group < 0)
      Raise(tarvonel::err::kInvalidCall, "o total " + call.Key() + " pede o grupo \"" + call.over + "\", que não existe",
            "Tarvonel.Report");
  }
  const std::string key = call.Key() + '\n' + std::to_string(static_cast<int>(m.scope)) + '\n' +
                          std::to_string(m.group);
  return callDefs_.try_emplace(key, m).first->second;
}

// What each row adds to a total called in an expression: its argument in the row.
Summaries::RowValue Layouter::RowValueOf(const AggregateCall& call, const DataSet& d, const ParameterValues& params) const {
  return [this, &call, &d, &params](int r) { return call.Value(RowScope(d, r, params, ctx_, 1, -1)); };
}

// A total of the page (or any total in a page header or footer) waits for
// the pages, as the `field` totals do.
bool Layouter::WaitsForPage(const AggregateCall& call, const DataSet& d) const {
  return &d == &data_ && (bandArea_ == AreaKind::PageHeader || bandArea_ == AreaKind::PageFooter ||
                          text::EqualsIgnoreCase(call.over, "page"));
}

bool Layouter::FormulaWaitsForPage(const ReportObject& o, const DataSet& d) const {
  if (o.source != FieldSource::Formula) return false;
  for (const AggregateCall* call : o.formula->Aggregates())
    if (WaitsForPage(*call, d)) return true;
  return false;
}

// The value of a total called in an expression, for `row` of `d`: the
// summaries of the report (or subreport) being laid out answer, over the
// rows a `field` total of the same level takes.
Variant Layouter::Total(const AggregateCall& call, const DataSet& d, int row, const ParameterValues& params) {
  if (WaitsForPage(call, d))
    Raise(tarvonel::err::kInvalidCall,
          "o total " + call.Key() + " só se conhece com as páginas: use-o num campo \"formula\", não numa condição",
          "Tarvonel.Report");
  Frame* f = FrameOf(d);
  if (!f) Raise(tarvonel::err::kInvalidCall, "o total " + call.Key() + " não tem valor aqui", "Tarvonel.Report");
  const SummaryDef& m = CallDef(call, f->t, bandArea_, area_ ? area_->group : -1, &d == &data_);
  int begin = 0, end = 0;
  f->sums.Range(m, row, begin, end);
  return f->sums.Over(m, begin, end, RowValueOf(call, d, params));
}

ExpressionPtr Layouter::FormulaOfItem(const Band& band, size_t item) {
  for (const auto& [index, formula] : band.pageFieldFormulas)
    if (index == item) return formula;
  return nullptr;
}

bool Layouter::Suppressed(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row) {
  return s.suppress || (s.suppressIf && s.suppressIf->Holds(Scope(d, params, row)));
}

// The object with the formatting its conditions choose; itself when none applies.
const ReportObject& Layouter::Styled(const ReportObject& o, const ExpressionScope& scope) {
  const ConditionalFormat* first = nullptr;
  for (const ConditionalFormat& f : o.formats)
    if (f.condition->Holds(scope)) {
      first = &f;
      break;
    }
  if (!first) return o;
  ReportObject& styled = styled_.emplace_back(o);
  for (const ConditionalFormat& f : o.formats) {
    if (&f != first && !f.condition->Holds(scope)) continue;
    if (f.font) styled.font = *f.font;
    if (f.bold) styled.font.bold = *f.bold;
    if (f.italic) styled.font.italic = *f.italic;
    if (f.color) styled.color = *f.color;
  }
  return styled;
}

std::string Layouter::FormulaText(const ReportObject& o, const ExpressionScope& scope, bool* number) {
  const Variant v = o.formula->Evaluate(scope);
  if (number) *number = IsExact(v);
  return FormatValue(v, o.decimals, *ctx_.regional);
}

}  // namespace layout_impl
}  // namespace tarvonel::engine
