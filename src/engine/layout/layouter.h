// The layout's own parts, shared by its files: the scopes its expressions
// see, and the Layouter that places a report's bands on pages. Private to
// the files of layout/ that implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/expression.h"
#include "engine/layout/grouping.h"
#include "engine/layout/layout.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace layout_impl {

// "SUBREPORT.NAME": a returned value's key, letter case ignored.
std::string ReturnedKey(const std::string& subreport, const std::string& name);

// What a template's expressions see while a band is laid out: the row of its
// data set, the parameters, the page, the print date.
class RowScope : public ExpressionScope {
 public:
  RowScope(const DataSet& d, int row, const ParameterValues& params, const LayoutContext& ctx, int page, int total)
      : d_(d), row_(row), params_(params), ctx_(ctx), page_(page), total_(total) {}
  const Regional& Formats() const override { return *ctx_.regional; }
  Variant Column(const ColumnRef& c) const override {
    const int idx = d_.Index(c);
    if (idx < 0 && returned) {
      // Not a column: a value a subreport returned, Null until it has printed.
      const auto it = returned->find(ReturnedKey(c.table, c.column));
      return it == returned->end() ? Variant(Null{}) : it->second;
    }
    if (row_ < 0 || static_cast<size_t>(row_) >= d_.rows.size() || idx < 0 ||
        static_cast<size_t>(idx) >= d_.rows[row_].size())
      return Null{};
    return d_.rows[row_][idx];
  }
  Variant Parameter(const std::string& name) const override {
    const auto it = params_.find(ParameterKey(name));
    if (it == params_.end() || it->second.empty()) return Null{};
    if (it->second.size() == 1) return it->second.front();
    Array a(0, -1);
    for (const Variant& v : it->second) a.Append(v);
    return a;
  }
  int32_t PageNumber() const override { return page_; }
  int32_t TotalPages() const override {
    // The loader keeps TotalPages out of what is decided during the layout.
    if (total_ < 0) Raise(tarvonel::err::kInvalidCall, "TotalPages só se conhece no fim do relatório", "Tarvonel.Report");
    return total_;
  }
  Date PrintDate() const override { return ctx_.printDate; }
  Variant Aggregate(const AggregateCall& call) const override {
    return totals ? totals(call) : ExpressionScope::Aggregate(call);
  }
  // The layout's totals for this row; none outside a layout.
  std::function<Variant(const AggregateCall&)> totals;
  // Values returned by the subreports printed so far, by ReturnedKey.
  const std::map<std::string, Variant>* returned = nullptr;

 private:
  const DataSet& d_;
  int row_;
  const ParameterValues& params_;
  const LayoutContext& ctx_;
  int page_, total_;
};

// PageNumber and TotalPages alone, for expressions bound to their row.
class PageScope : public ExpressionScope {
 public:
  PageScope(const Regional& r, Date printDate, int page, int total) : r_(r), printDate_(printDate), page_(page), total_(total) {}
  const Regional& Formats() const override { return r_; }
  Variant Column(const ColumnRef&) const override { return Null{}; }
  Variant Parameter(const std::string&) const override { return Null{}; }
  int32_t PageNumber() const override { return page_; }
  int32_t TotalPages() const override { return total_; }
  Date PrintDate() const override { return printDate_; }

 private:
  const Regional& r_;
  Date printDate_;
  int page_, total_;
};

class Layouter {
 public:
  Layouter(const Template& t, const DataSet& data, const ParameterValues& params,
           const LayoutContext& ctx)
      : t_(t), data_(data), params_(params), ctx_(ctx), m_(*ctx.metrics) {}

  Document Run();

 private:
  // A field whose text waits for the page count or the page's rows.
  struct PendingField {
    size_t page, item;
    const ReportObject* object;
    double originX;
    int row = -1;
    AreaKind area = AreaKind::Details;
    int group = -1;       // the area's group, for a formula's totals
    ExpressionPtr bound;  // a formula bound to its row, waiting for the pages
  };
  struct Band {
    double height = 0;
    std::vector<PageItem> items;  // relative to the band's top
    std::vector<const ReportObject*> pageFields;
    std::vector<size_t> pageFieldItems;
    // Formulas waiting for the pages, by the index of their item.
    std::vector<std::pair<size_t, ExpressionPtr>> pageFieldFormulas;
    std::vector<const ReportObject*> subreports;
    std::vector<double> subreportShift;  // how far a field that grew above it pushed each down
    double originX = 0;
    int row = -1;
    AreaKind area = AreaKind::Details;
    int group = -1;
  };
  // One report (the main one or a subreport) being laid out: its rows'
  // groups and totals, and which groups have printed their header but not
  // yet their footer (their first row, or -1).
  struct Frame {
    Frame(const Template& t, const DataSet& d) : t(t), d(d), groups(t, d), sums(d, groups), open(t.groups.size(), -1) {}
    const Template& t;
    const DataSet& d;
    GroupIndex groups;
    Summaries sums;
    std::vector<int> open;
  };
  // Where the layout stood, to lay a part out again elsewhere.
  struct Snapshot {
    size_t pages, items, pending, pageRows, rowsOnPage, bodyBands;
    double y, bodyTop;
    bool headerPending;
    int pendingRow, mainRow, lastCountedRow, levelOnPage;
    size_t numberingStarts;
    std::vector<int> open;
  };

  // Pages: opened, their headers, bands emitted on them (layout.cpp).
  static const AreaDef* Find(const Template& t, AreaKind kind);
  void NewPage(int rowIfEmpty);
  void PlacePendingHeader(int mainRow);
  void RepeatGroupHeaders(Frame& main);
  void TakePendingBreak();
  void Progress();
  void Emit(Band& band, size_t page, double top);
  static void Shift(TextItem& it, double dy);
  static void Shift(LineItem& it, double dy);
  static void Shift(BoxItem& it, double dy);
  static void Shift(BarcodeItem& it, double dy);
  static void Shift(ImageItem& it, double dy);

  // The report's areas in the order of its rows and groups, sections kept
  // together, subreports (flow.cpp).
  void Flow(const Template& t, const DataSet& d, const ParameterValues& params, double originX);
  void Rows(Frame& f, size_t level, int begin, int end, const ParameterValues& params, double originX);
  void StartGroup(const GroupDef& g, size_t level, int row);
  template <class Lay>
  void AtPageBottom(const Lay& lay);
  void NoData(const Template& t, const AreaDef& a, const DataSet& d, const ParameterValues& params, double originX);
  void KeepReturned(const Template& t, const DataSet& d, const ParameterValues& params);
  Snapshot Save() const;
  void Restore(const Snapshot& s);
  template <class Lay>
  void KeepTogether(const Lay& lay);
  void Area(const Template& t, const AreaDef* a, const DataSet& d, const ParameterValues& params,
            int row, double originX);
  void Section(const Template&, const AreaDef& a, const SectionDef& s, const DataSet& d,
               const ParameterValues& params, int row, double originX);

  // A section's objects placed in a band: values, barcodes, images (bands.cpp).
  std::string Value(const ReportObject& o, const DataSet& d, const ParameterValues& params, int row,
                    bool* number = nullptr);
  Frame* FrameOf(const DataSet& d);
  int IndexOf(const DataSet& d, const ColumnRef& column);
  const Variant* Cell(const DataSet& d, int row, const ColumnRef& column);
  Band MakeBand(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row,
                double originX);
  template <class PlacedObjects>
  void PushBelowGrown(Band& band, const PlacedObjects& placed);
  void PlaceBarcode(const ReportObject& o, const std::string& data, double x, std::vector<PageItem>& out);
  std::string BarcodeFailure(const ReportObject& o, const std::string& data, const std::string& reason) const;
  std::shared_ptr<const Image> ColumnImage(const ReportObject& o, const DataSet& d, int row);
  static ImageItem FitImage(const ReportObject& o, double x, std::shared_ptr<const Image> image);

  // Text in a field: fitted, shrunk, wrapped or shown as '#' (field_text.cpp).
  static bool IsExact(const Variant& v);
  std::string Hashes(const FontStyle& f, double width);
  std::string Fit(const FontStyle& f, const std::string& s, double width);
  std::vector<std::string> Wrap(const FontStyle& f, const std::string& s, double width);
  double AlignedX(const ReportObject& o, const FontStyle& f, double x, const std::string& line);
  double PlaceText(const ReportObject& o, const std::string& s, double x, std::vector<PageItem>& out);
  double PlaceValue(const ReportObject& o, const std::string& s, bool exact, double x, std::vector<PageItem>& out);
  bool Shrunk(const ReportObject& o, const std::string& s, FontStyle& f);
  std::vector<std::string> WrapValue(const FontStyle& f, const std::string& s, double width);
  double PlaceLines(const ReportObject& o, const FontStyle& f, const std::vector<std::string>& lines, double x,
                    std::vector<PageItem>& out);

  // Page numbers and the totals that wait for the pages (page_fields.cpp).
  // Numbers and counts run per occurrence of a group that resets them.
  int PageNumberOf(size_t page) const;
  int PageCountOf(size_t page) const;
  void PageFooters();
  bool WaitsForPage(const ReportObject& o, const DataSet& d) const;
  Variant PageSummary(const PendingField& p, const SummaryDef& m, const Summaries::RowValue* value = nullptr);
  void ResolvePageFields();

  // Expressions: formula fields, conditional suppression and formatting, the
  // totals they call (formulas.cpp).
  RowScope Scope(const DataSet& d, const ParameterValues& params, int row);
  const SummaryDef& CallDef(const AggregateCall& call, const Template& t, AreaKind area, int group, bool main);
  Summaries::RowValue RowValueOf(const AggregateCall& call, const DataSet& d, const ParameterValues& params) const;
  bool WaitsForPage(const AggregateCall& call, const DataSet& d) const;
  bool FormulaWaitsForPage(const ReportObject& o, const DataSet& d) const;
  Variant Total(const AggregateCall& call, const DataSet& d, int row, const ParameterValues& params);
  static ExpressionPtr FormulaOfItem(const Band& band, size_t item);
  bool Suppressed(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row);
  const ReportObject& Styled(const ReportObject& o, const ExpressionScope& scope);
  std::string FormulaText(const ReportObject& o, const ExpressionScope& scope, bool* number);

  static_assert(static_cast<int>(AggregateKind::Sum) == static_cast<int>(SummaryKind::Sum) &&
                static_cast<int>(AggregateKind::Count) == static_cast<int>(SummaryKind::Count) &&
                static_cast<int>(AggregateKind::Average) == static_cast<int>(SummaryKind::Average) &&
                static_cast<int>(AggregateKind::Minimum) == static_cast<int>(SummaryKind::Minimum) &&
                static_cast<int>(AggregateKind::Maximum) == static_cast<int>(SummaryKind::Maximum));

  const Template& t_;
  const DataSet& data_;
  const ParameterValues& params_;
  const LayoutContext& ctx_;
  FontMetrics& m_;
  Document doc_;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, bodyTop_ = 0, y_ = 0;
  int depth_ = 0;         // 0 in the main report, more inside subreports
  int mainRow_ = -1;      // the main report's row being laid out
  bool headerPending_ = false;
  bool holdPageHeader_ = false;  // the first page's report header prints above its page header
  double heldHeaderHeight_ = 0;  // room kept for that page header below the report header
  bool breakPending_ = false;  // a new-page-after not yet taken
  int pendingRow_ = -1;
  std::vector<PendingField> pending_;
  std::vector<std::unique_ptr<Frame>> frames_;  // the reports being laid out, main first
  std::map<std::pair<const DataSet*, const ColumnRef*>, int> columnIndex_;  // index + 1, 0 unknown
  std::vector<std::vector<int>> pageRows_;       // per page, the main rows whose details begin on it
  GroupIndex pageGroups_;                         // the main report's groups, for page totals
  std::unique_ptr<Summaries> pageSums_;           // over them, a running total growing page by page
  std::vector<int> lastRowBy_;
  size_t bodyBands_ = 0;                          // bands on the page besides its headers
  int lastCountedRow_ = -1;
  std::optional<Snapshot> orphanGuard_;  // before group headers waiting for their first row
  size_t guardLevel_ = 0;                 // the outermost of those groups
  size_t rowFirstPage_ = SIZE_MAX;        // where the main row being laid out began
  AreaKind bandArea_ = AreaKind::Details;         // page header and footer bands are made apart
  std::map<std::string, std::shared_ptr<const Image>> images_;  // decoded column images, by their bytes
  static constexpr size_t kImagesKept = 32;
  std::deque<ReportObject> styled_;  // objects restyled by their conditions, kept for pending fields
  int scopePage_ = 0;                // the page of the footer being laid out, 0 while flowing
  const AreaDef* area_ = nullptr;    // the area whose band is being made
  std::map<std::string, SummaryDef> callDefs_;  // totals called in expressions, by call and level
  // Pages where the numbering starts again (a group's reset-page-number),
  // in order; page 0 always starts it. A counting pass fills the same list.
  std::vector<size_t> numberingStarts_;
  // The innermost level printed on the page so far: -1 report header,
  // a group's index for its header or footer, the number of groups for details.
  int levelOnPage_ = -2;
  bool noDataOnly_ = false;        // the report prints its no-data area alone
  bool trackFirstBand_ = false;    // remember where the next band lands
  size_t firstBandPage_ = SIZE_MAX, firstBandItem_ = 0;
  std::map<std::string, Variant> returned_;   // by ReturnedKey
  std::map<std::string, Variant> subReturns_;  // of the subreport just laid out, by name
  static constexpr size_t kBandsPerProgress = 50;
  size_t bands_ = 0;
};

}  // namespace layout_impl
}  // namespace tarvonel::engine
