#include "engine/layout/layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>

#include "engine/expr/expression.h"
#include "engine/layout/grouping.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

double FixedFontMetrics::Width(const FontStyle& font, std::string_view s) {
  return static_cast<double>(text::Len(s)) * font.size * 20 * 0.6;
}

int DataSet::Index(const ColumnRef& c) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (text::EqualsIgnoreCase(columns[i].table, c.table) &&
        text::EqualsIgnoreCase(columns[i].column, c.column))
      return static_cast<int>(i);
  return -1;
}

std::string ParameterKey(const std::string& name) { return text::UCase(name); }

namespace {

std::string Grouped(std::string digits, const std::string& sep) {
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, sep);
  return digits;
}

}  // namespace

std::string FormatValue(const Variant& v, int decimals, const Regional& regional) {
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null:
      return {};
    case VarType::Boolean:
      return v.AsBool() ? "Verdadeiro" : "Falso";
    case VarType::Integer:
    case VarType::Long:
    case VarType::Double: {
      const double d = v.Type() == VarType::Double ? v.AsDouble() : static_cast<double>(v.Type() == VarType::Long ? v.AsLong() : v.AsInteger());
      if (decimals < 0 || !std::isfinite(d)) return regional.FormatNumber(d);
      // Every digit: a double's whole part alone may run to 309 of them.
      const int length = std::snprintf(nullptr, 0, "%.*f", decimals, std::fabs(d));
      std::string s(static_cast<size_t>(length), '\0');
      std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, std::fabs(d));
      const auto dot = s.find('.');
      std::string whole = s.substr(0, dot);
      std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
      std::string out = Grouped(whole, regional.thousandsSeparator);
      if (!frac.empty()) out += regional.decimalSeparator + frac;
      const bool zero = std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '.'; });
      return (d < 0 && !zero ? "-" : "") + out;
    }
    case VarType::Date: {
      const Date d = v.AsDate();
      const bool hasTime = d.serial != std::floor(d.serial);
      return hasTime ? regional.FormatDate(d) + " " + regional.FormatTime(d) : regional.FormatDate(d);
    }
    case VarType::String:
      return v.AsString();
    default:
      return CStr(v, regional);
  }
}

namespace {

// Breaks a word wider than the line into lines of as many characters as fit
// (at least one each) and answers what is left, which fits or is a single
// character. Each piece is sought from the length of the one before (the
// pieces of a word are much alike), galloping up or down and then halving,
// so a piece costs the measure of a few times its own length and a long word
// is broken in time proportional to its length.
std::string BreakWord(FontMetrics& m, const FontStyle& f, std::string_view word, double width,
                      std::vector<std::string>& lines) {
  std::vector<size_t> at;  // byte offset of each character, and the end
  for (size_t pos = 0; pos < word.size(); text::DecodeUtf8(word, pos)) at.push_back(pos);
  const size_t count = at.size();
  at.push_back(word.size());
  const auto piece = [&](size_t from, size_t n) { return word.substr(at[from], at[from + n] - at[from]); };
  size_t from = 0, last = 1;
  while (count - from > 1) {
    const size_t rest = count - from;
    const auto fits = [&](size_t n) { return m.Width(f, piece(from, n)) <= width; };
    // Characters known to fit, and known not to (0: none found yet).
    size_t fit = 0, over = 0;
    const size_t guess = std::min(last, rest);
    if (fits(guess)) {
      fit = guess;
      for (size_t step = 1; fit < rest; step *= 2) {
        const size_t tried = std::min(fit + step, rest);
        if (!fits(tried)) {
          over = tried;
          break;
        }
        fit = tried;
      }
      if (fit == rest) break;
    } else {
      over = guess;
      for (size_t step = 1; over > step; step *= 2) {
        if (fits(over - step)) {
          fit = over - step;
          break;
        }
        over -= step;
      }
    }
    while (over - fit > 1) {
      const size_t mid = fit + (over - fit) / 2;
      (fits(mid) ? fit : over) = mid;
    }
    const size_t taken = std::max<size_t>(fit, 1);
    lines.emplace_back(piece(from, taken));
    from += taken;
    last = taken;
  }
  return std::string(piece(from, count - from));
}

}  // namespace

std::vector<std::string> WrapText(FontMetrics& m, const FontStyle& f, std::string_view s, double width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    const std::string_view para = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      if (sp == std::string_view::npos) sp = para.size();
      const std::string_view word = para.substr(p, sp - p);
      std::string candidate = line + " " + std::string(word);
      if (!line.empty() && m.Width(f, candidate) <= width) {
        line = std::move(candidate);
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        line = std::string(word);
        // A word wider than the whole line is broken where it must.
        if (text::Len(line) > 1 && m.Width(f, line) > width) line = BreakWord(m, f, line, width, lines);
      }
      p = sp + 1;
    }
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

namespace {

// What a template's expressions see while a band is laid out: the row of its
// data set, the parameters, the page, the print date.
class RowScope : public ExpressionScope {
 public:
  RowScope(const DataSet& d, int row, const ParameterValues& params, const LayoutContext& ctx, int page, int total)
      : d_(d), row_(row), params_(params), ctx_(ctx), page_(page), total_(total) {}
  const Regional& Formats() const override { return *ctx_.regional; }
  Variant Column(const ColumnRef& c) const override {
    const int idx = d_.Index(c);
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

  Document Run() {
    doc_.title = t_.title;
    const PageSetup& page = ctx_.page ? *ctx_.page : t_.page;
    doc_.size = PageSizeOf(page);
    left_ = page.leftMargin;
    top_ = page.topMargin;
    right_ = doc_.size.width - page.rightMargin;
    double footer = 0;
    if (const AreaDef* a = Find(t_, AreaKind::PageFooter))
      for (const SectionDef& s : a->sections)
        if (!s.suppress) footer += s.height;
    bottom_ = doc_.size.height - page.bottomMargin - footer;

    NewPage(data_.rows.empty() ? -1 : 0);
    Flow(t_, data_, params_, left_);
    PlacePendingHeader(pendingRow_);
    // Page footers sit at the foot of every page.
    for (size_t p = 0; p < doc_.pages.size(); ++p) {
      double y = bottom_;
      scopePage_ = static_cast<int>(p + 1);
      if (const AreaDef* a = Find(t_, AreaKind::PageFooter))
        for (const SectionDef& s : a->sections) {
          area_ = a;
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
    ResolvePageFields();
    return std::move(doc_);
  }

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
    int pendingRow, mainRow, lastCountedRow;
    std::vector<int> open;
  };

  static const AreaDef* Find(const Template& t, AreaKind kind) {
    for (const AreaDef& a : t.areas)
      if (a.kind == kind) return &a;
    return nullptr;
  }

  // Opens a page. Its header waits for the page's first band, so that it shows
  // the main report's row current there; `rowIfEmpty` is the row it shows if
  // nothing follows.
  void NewPage(int rowIfEmpty) {
    PlacePendingHeader(pendingRow_);
    if (!doc_.pages.empty()) Progress();
    doc_.pages.emplace_back();
    pageRows_.emplace_back();
    bodyBands_ = 0;
    y_ = top_;
    bodyTop_ = y_;
    headerPending_ = true;
    pendingRow_ = rowIfEmpty;
  }

  // The page header always reads the main report's rows, whichever report is
  // being laid out when the page breaks.
  void PlacePendingHeader(int mainRow) {
    if (!headerPending_) return;
    headerPending_ = false;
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

  void RepeatGroupHeaders(Frame& main) {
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

  // Report header, one band per row and section of the details (inside the
  // headers and footers of their groups), report footer.
  void Flow(const Template& t, const DataSet& d, const ParameterValues& params, double originX) {
    const int last = static_cast<int>(d.rows.size()) - 1;
    frames_.push_back(std::make_unique<Frame>(t, d));
    Area(t, t.FindArea(AreaKind::ReportHeader), d, params, last >= 0 ? 0 : -1, originX);
    Rows(*frames_.back(), 0, 0, last + 1, params, originX);
    Area(t, t.FindArea(AreaKind::ReportFooter), d, params, last, originX);
    frames_.pop_back();
  }

  // Rows [begin, end) at group `level`: each occurrence of that group, or
  // the details below the innermost group.
  void Rows(Frame& f, size_t level, int begin, int end, const ParameterValues& params, double originX) {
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
        // A header that may end a page waits for the first row below it.
        if (!orphanGuard_ && depth_ == 0 && bodyBands_ > 0) {
          orphanGuard_ = Save();
          guardLevel_ = level;
        }
        Area(f.t, f.t.FindArea(AreaKind::GroupHeader, g), f.d, params, r, originX);
        f.open[level] = r;
        Rows(f, level + 1, r, groupEnd, params, originX);
        Area(f.t, f.t.FindArea(AreaKind::GroupFooter, g), f.d, params, groupEnd - 1, originX);
        f.open[level] = -1;
      };
      if (f.t.groups[level].keepTogether) KeepTogether(lay);
      else lay();
    }
  }

  Snapshot Save() const {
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
    if (!frames_.empty()) s.open = frames_.front()->open;
    return s;
  }
  void Restore(const Snapshot& s) {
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
    if (!frames_.empty()) frames_.front()->open = s.open;
  }

  // Lays a part out on one page: when it runs over a page break from a page
  // that already holds something, it starts again on a new page; when it
  // does not fit a whole page either, it prints where it began, as it comes.
  template <class Lay>
  void KeepTogether(const Lay& lay) {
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

  void Area(const Template& t, const AreaDef* a, const DataSet& d, const ParameterValues& params,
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

  void Section(const Template&, const AreaDef& a, const SectionDef& s, const DataSet& d,
               const ParameterValues& params, int row, double originX) {
    {
      if (++bands_ % kBandsPerProgress == 0) Progress();
      Band band = MakeBand(s, d, params, row, originX);
      TakePendingBreak();
      PlacePendingHeader(mainRow_);
      // A band that does not fit goes to a new page, unless it is the first
      // on its page (a band taller than the page prints clipped).
      if (y_ + band.height > bottom_ && y_ > bodyTop_) {
        NewPage(mainRow_);
        PlacePendingHeader(mainRow_);
      }
      const double top = y_;
      const size_t bandPage = doc_.pages.size() - 1;
      ++bodyBands_;
      // A page's rows, for its totals: the main report's rows whose details
      // begin on it.
      if (depth_ == 0 && a.kind == AreaKind::Details && row != lastCountedRow_) {
        pageRows_[bandPage].push_back(row);
        lastCountedRow_ = row;
        rowFirstPage_ = bandPage;
      }
      Emit(band, bandPage, top);
      double end = top + band.height;
      for (const ReportObject* sub : band.subreports) {
        // A subreport prints from its object's top, on the band's page.
        if (doc_.pages.size() - 1 == bandPage) y_ = top + sub->y;
        const Variant* cell = Cell(d, row, sub->linkColumn);
        const Variant link = cell ? *cell : Variant();
        const DataSet subData = ctx_.subreportData ? ctx_.subreportData(*sub, link) : DataSet{};
        ParameterValues subParams;
        if (!sub->linkParameter.empty()) subParams[ParameterKey(sub->linkParameter)] = {link};
        ++depth_;
        Flow(*sub->subreport, subData, subParams, originX + sub->x);
        --depth_;
        end = doc_.pages.size() - 1 == bandPage ? std::max(end, y_) : y_;
      }
      y_ = end;
      // The break waits for something to print after it, so that the last
      // record leaves no blank page (one wasted label on a label printer).
      if (s.newPageAfter) breakPending_ = true;
    }
  }

  void TakePendingBreak() {
    if (!breakPending_) return;
    breakPending_ = false;
    NewPage(mainRow_);
  }

  void Progress() {
    if (ctx_.progress) ctx_.progress(doc_.pages.size());
  }

  void Emit(Band& band, size_t page, double top) {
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

  static void Shift(TextItem& it, double dy) {
    it.y += dy;
    it.baseline += dy;
  }
  static void Shift(LineItem& it, double dy) {
    it.y1 += dy;
    it.y2 += dy;
  }
  static void Shift(BoxItem& it, double dy) { it.y += dy; }
  // The rows of a 2-D symbol fall on whole steps of the page, as its columns do.
  static void Shift(BarcodeItem& it, double dy) {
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
  static void Shift(ImageItem& it, double dy) { it.y += dy; }

  // The text of a field or barcode; `number` tells whether it shows numbers only.
  std::string Value(const ReportObject& o, const DataSet& d, const ParameterValues& params, int row,
                    bool* number = nullptr) {
    if (number) *number = false;
    switch (o.source) {
      case FieldSource::Column: {
        const Variant* cell = Cell(d, row, o.column);
        if (!cell) return {};
        if (number) *number = IsExact(*cell);
        return FormatValue(*cell, o.decimals, *ctx_.regional);
      }
      case FieldSource::Parameter: {
        const auto it = params.find(ParameterKey(o.parameter));
        if (it == params.end()) return {};
        std::string s;
        bool numbers = !it->second.empty();
        for (size_t k = 0; k < it->second.size(); ++k) {
          if (k) s += ", ";
          s += FormatValue(it->second[k], o.decimals, *ctx_.regional);
          numbers = numbers && IsExact(it->second[k]);
        }
        if (number) *number = numbers;
        return s;
      }
      case FieldSource::PrintDate:
        if (number) *number = true;
        return ctx_.regional->FormatDate(ctx_.printDate);
      case FieldSource::Summary: {
        Frame* f = FrameOf(d);
        if (!f) return {};
        int begin = 0, end = 0;
        f->sums.Range(o.summary, row, begin, end);
        const Variant v = f->sums.Over(o.summary, begin, end);
        if (number) *number = IsExact(v);
        return FormatValue(v, o.decimals, *ctx_.regional);
      }
      default:
        return {};
    }
  }

  Frame* FrameOf(const DataSet& d) {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (&(*it)->d == &d) return it->get();
    return nullptr;
  }

  // Totals of a page, and those that page headers and footers show, are
  // known once the pages are.
  bool WaitsForPage(const ReportObject& o, const DataSet& d) const {
    if (o.source != FieldSource::Summary || &d != &data_) return false;
    return o.summary.scope == SummaryScope::Page || bandArea_ == AreaKind::PageHeader ||
           bandArea_ == AreaKind::PageFooter;
  }

  // The value of a total that waited for its page.
  // `value`: what each row adds when a formula's total is asked; the
  // summary's column otherwise.
  Variant PageSummary(const PendingField& p, const SummaryDef& m, const Summaries::RowValue* value = nullptr) {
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
      sums.Range(m, p.row, begin, end);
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

  // Numbers and dates: a part of one would read as another value.
  static bool IsExact(const Variant& v) {
    return v.Type() == VarType::Integer || v.Type() == VarType::Long || v.Type() == VarType::Double ||
           v.Type() == VarType::Date;
  }

  // As many '#' as fill `width` (one at least), as report tools show a number
  // that does not fit.
  std::string Hashes(const FontStyle& f, double width) {
    const double one = std::max(m_.Width(f, "#"), 1.0);
    std::string hashes(std::max<size_t>(1, static_cast<size_t>(width / one)), '#');
    while (hashes.size() > 1 && m_.Width(f, hashes) > width) hashes.pop_back();
    return hashes;
  }

  // Where `column` stands in `d`, remembered per data set and column object:
  // a column is looked up for every field of every row.
  int IndexOf(const DataSet& d, const ColumnRef& column) {
    int& slot = columnIndex_[{&d, &column}];
    const auto same = [&](int i) {
      return i >= 0 && static_cast<size_t>(i) < d.columns.size() && d.columns[i].table == column.table &&
             d.columns[i].column == column.column;
    };
    if (slot > 0 && same(slot - 1)) return slot - 1;
    const int i = d.Index(column);
    slot = i + 1;
    return i;
  }

  // The value of `column` in `row`, or null outside the data set.
  const Variant* Cell(const DataSet& d, int row, const ColumnRef& column) {
    const int idx = IndexOf(d, column);
    if (row < 0 || static_cast<size_t>(row) >= d.rows.size() || idx < 0 ||
        static_cast<size_t>(idx) >= d.rows[row].size())
      return nullptr;
    return &d.rows[row][idx];
  }

  Band MakeBand(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row,
                double originX) {
    Band band;
    band.originX = originX;
    band.height = s.height;
    band.row = row;
    band.area = bandArea_;
    band.group = area_ ? area_->group : -1;
    const RowScope scope = Scope(d, params, row);
    for (const ReportObject& plain : s.objects) {
      if (plain.suppressIf && plain.suppressIf->Holds(scope)) continue;
      const ReportObject& o = Styled(plain, scope);
      const double x = originX + o.x;
      switch (o.kind) {
        case objectkind::kText:
          band.height = std::max(band.height, PlaceText(o, o.text, x, band.items));
          break;
        case objectkind::kField:
          if (o.source == FieldSource::PageNumber || o.source == FieldSource::TotalPages ||
              o.source == FieldSource::PageOfPages || WaitsForPage(o, d) || FormulaWaitsForPage(o, d) ||
              (o.source == FieldSource::Formula && o.formula->DependsOnPages())) {
            band.pageFields.push_back(&o);
            band.pageFieldItems.push_back(band.items.size());
            // One with totals of the page is evaluated whole later, unbound.
            if (o.source == FieldSource::Formula && !FormulaWaitsForPage(o, d))
              band.pageFieldFormulas.emplace_back(band.items.size(),
                                                  std::make_shared<const Expression>(o.formula->Bind(scope)));
            band.items.push_back(TextItem{x, static_cast<double>(o.y), static_cast<double>(o.width),
                                          static_cast<double>(o.height), o.y + m_.Ascent(o.font), "", o.font,
                                          o.color});
          } else {
            bool exact = false;
            const std::string text = o.source == FieldSource::Formula ? FormulaText(o, scope, &exact)
                                                                      : Value(o, d, params, row, &exact);
            band.height = std::max(band.height, PlaceValue(o, text, exact, x, band.items));
          }
          break;
        case objectkind::kLine:
          band.items.push_back(LineItem{x, static_cast<double>(o.y), x + o.width,
                                        static_cast<double>(o.y + o.height), static_cast<double>(o.lineWidth)});
          break;
        case objectkind::kBox:
          band.items.push_back(BoxItem{x, static_cast<double>(o.y), static_cast<double>(o.width),
                                       static_cast<double>(o.height), static_cast<double>(o.lineWidth)});
          break;
        case objectkind::kBarcode:
          PlaceBarcode(o, Value(o, d, params, row), x, band.items);
          break;
        case objectkind::kSubreport:
          band.subreports.push_back(&o);
          break;
        case objectkind::kImage:
          if (auto image = o.image ? o.image : ColumnImage(o, d, row)) band.items.push_back(FitImage(o, x, image));
          break;
      }
    }
    return band;
  }

  // The bars of a barcode object and, for a linear one that asks for it, its
  // text where the symbology puts it, in the object's font family sized to
  // the bars. A value the symbology cannot carry stops the report.
  void PlaceBarcode(const ReportObject& o, const std::string& data, double x, std::vector<PageItem>& out) {
    BarcodeSymbol symbol;
    try {
      symbol = EncodeBarcode(o.symbology, data, o.width, o.height, o.humanReadable, x);
    } catch (const Error& e) {
      if (e.Number() != err::kInvalidBarcode) throw;
      Raise(err::kInvalidBarcode, BarcodeFailure(o, data, e.Description()), "Tarvonel.Report");
    }
    for (const BarcodeCaption& c : symbol.captions) {
      FontStyle f = o.font;
      f.size = c.size / 20;
      double w = m_.Width(f, c.text);
      if (c.room > 0 && w > c.room) {
        f.size *= c.room / w;
        w = m_.Width(f, c.text);
      }
      if (f.size <= 0) continue;
      TextItem& t = std::get<TextItem>(out.emplace_back(TextItem{}));
      t.x = x + (c.align == Align::Center ? c.x - w / 2 : c.align == Align::Right ? c.x - w : c.x);
      t.baseline = o.y + c.baseline;
      t.y = t.baseline - m_.Ascent(f);
      t.width = w;
      t.height = m_.LineHeight(f);
      t.text = c.text;
      t.font = f;
    }
    BarcodeItem& b = std::get<BarcodeItem>(out.emplace_back(BarcodeItem{}));
    b.x = x;
    b.y = o.y;
    b.width = o.width;
    b.height = o.height;
    b.symbology = o.symbology;
    b.data = data;
    b.bars = std::move(symbol.bars);
    b.module = symbol.module;
  }

  std::string BarcodeFailure(const ReportObject& o, const std::string& data, const std::string& reason) const {
    // A long value shows its start: enough to find the record.
    const std::string shown = text::Len(data) > 60 ? text::Left(data, 60) + "…" : data;
    std::string source;
    switch (o.source) {
      case FieldSource::Column: source = o.column.Text(); break;
      case FieldSource::Parameter: source = "?" + o.parameter; break;
      case FieldSource::PrintDate: source = "print-date"; break;
      case FieldSource::PageNumber: source = "page-number"; break;
      case FieldSource::TotalPages: source = "page-count"; break;
      case FieldSource::Summary: source = o.summary.operand.Text(); break;
      case FieldSource::PageOfPages: source = "page-n-of-m"; break;
      case FieldSource::Formula: source = o.formula ? o.formula->Text() : std::string(); break;
    }
    return "O código de barras " + (o.name.empty() ? std::string() : "\"" + o.name + "\" ") + "(" +
           SymbologyName(o.symbology) + ", linha " + std::to_string(o.pos.line) + ", coluna " +
           std::to_string(o.pos.column) + " de " + t_.fileName + ") não pode codificar o valor \"" + shown +
           "\" do campo " + source + ": " + reason + ".";
  }

  // Cuts `s` to the characters that fit in `width`.
  std::string Fit(const FontStyle& f, const std::string& s, double width) {
    if (m_.Width(f, s) <= width) return s;
    size_t lo = 0, hi = text::Len(s);
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (m_.Width(f, text::Left(s, mid)) <= width) lo = mid;
      else hi = mid - 1;
    }
    return text::Left(s, lo);
  }

  std::vector<std::string> Wrap(const FontStyle& f, const std::string& s, double width) {
    return WrapText(m_, f, s, width);
  }

  double AlignedX(const ReportObject& o, const FontStyle& f, double x, const std::string& line) {
    const double w = m_.Width(f, line);
    switch (o.align) {
      case Align::Center: return x + (o.width - w) / 2;
      case Align::Right: return x + o.width - w;
      default: return x;
    }
  }

  // Places a text object's text: one line cut at the width, or wrapped with
  // `grow`; a text too wide may first shrink. Answers the bottom it reaches,
  // relative to the band.
  double PlaceText(const ReportObject& o, const std::string& s, double x, std::vector<PageItem>& out) {
    return PlaceValue(o, s, false, x, out);
  }

  // The rules of fields: a value that fits prints as it is. One too wide
  // shrinks its font when allowed (`shrinkTo`, down to that size); failing
  // that, with `grow` it wraps and the section grows; else a number or a date
  // (`exact`) prints as '#' across the field, and a text is cut.
  double PlaceValue(const ReportObject& o, const std::string& s, bool exact, double x, std::vector<PageItem>& out) {
    if (s.empty()) return o.y + o.height;
    const std::string firstLine = s.substr(0, s.find('\n'));
    const bool oneLine = firstLine.size() == s.size() || !o.grow;
    if (oneLine && m_.Width(o.font, firstLine) <= o.width) return PlaceLines(o, o.font, {firstLine}, x, out);
    FontStyle small = o.font;
    if (oneLine && Shrunk(o, firstLine, small)) return PlaceLines(o, small, {firstLine}, x, out);
    if (o.grow) return PlaceLines(o, o.font, exact ? WrapValue(o.font, s, o.width) : Wrap(o.font, s, o.width), x, out);
    if (exact) return PlaceLines(o, o.font, {Hashes(o.font, o.width)}, x, out);
    // A text cut at the smallest size it may take shows the most of it.
    if (o.shrinkTo > 0) small.size = std::min(o.font.size, o.shrinkTo);
    return PlaceLines(o, small, {Fit(small, firstLine, o.width)}, x, out);
  }

  // The largest size, in steps of half a point down to `shrinkTo`, at which
  // `s` fits the object's width.
  bool Shrunk(const ReportObject& o, const std::string& s, FontStyle& f) {
    if (o.shrinkTo <= 0 || o.shrinkTo >= o.font.size) return false;
    for (double size = std::ceil(o.font.size * 2 - 1) / 2; size >= o.shrinkTo - 1e-9; size -= 0.5) {
      f.size = size;
      if (m_.Width(f, s) <= o.width) return true;
    }
    f.size = o.shrinkTo;
    if (m_.Width(f, s) <= o.width) return true;
    f = o.font;
    return false;
  }

  // Wraps a number or a date whole: after a thousands separator, a blank or
  // a date's or time's separator where one fits, else between characters;
  // never a character lost.
  std::vector<std::string> WrapValue(const FontStyle& f, const std::string& s, double width) {
    const std::string& sep = ctx_.regional->thousandsSeparator;
    std::vector<std::string> lines;
    std::string rest = s;
    while (m_.Width(f, rest) > width && text::Len(rest) > 1) {
      size_t cut = 0;
      for (size_t p = 0; p < rest.size(); ++p) {
        size_t after = 0;
        if (!sep.empty() && rest.compare(p, sep.size(), sep) == 0) after = p + sep.size();
        else if (p > 0 && (rest[p] == ' ' || rest[p] == '-' || rest[p] == '/' || rest[p] == ':')) after = p + 1;
        if (after && after < rest.size() && m_.Width(f, rest.substr(0, after)) <= width) cut = after;
      }
      if (!cut) {
        cut = Fit(f, rest, width).size();
        if (!cut) cut = text::Left(rest, 1).size();
      }
      std::string head = rest.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      lines.push_back(head);
      rest.erase(0, cut);
    }
    lines.push_back(rest);
    return lines;
  }

  double PlaceLines(const ReportObject& o, const FontStyle& f, const std::vector<std::string>& lines, double x,
                    std::vector<PageItem>& out) {
    const double lh = m_.LineHeight(f);
    for (size_t i = 0; i < lines.size(); ++i) {
      const double top = o.y + i * lh;
      out.push_back(TextItem{AlignedX(o, f, x, lines[i]), top, static_cast<double>(o.width), lh,
                             top + m_.Ascent(f), lines[i], f, o.color});
    }
    return std::max<double>(o.y + o.height, o.y + lines.size() * lh);
  }

  // The image in an image object's column on `row`; none for a null or
  // empty value. The same bytes on many rows are decoded once.
  std::shared_ptr<const Image> ColumnImage(const ReportObject& o, const DataSet& d, int row) {
    const Variant* cell = Cell(d, row, o.column);
    if (!cell || cell->Type() == VarType::Null || cell->Type() == VarType::Empty) return nullptr;
    if (cell->Type() != VarType::String)
      Raise(err::kInvalidImage,
            "Imagem inválida no campo " + o.column.Text() + ": a coluna não guarda uma imagem (PNG, JPEG ou SVG)",
            "Tarvonel.Report");
    const std::string& bytes = cell->AsString();
    if (bytes.empty()) return nullptr;
    if (auto it = images_.find(bytes); it != images_.end()) return it->second;
    std::shared_ptr<const Image> image;
    try {
      image = DecodeImage(bytes);
    } catch (const ImageError& e) {
      Raise(err::kInvalidImage, "Imagem inválida no campo " + o.column.Text() + ": " + e.what(), "Tarvonel.Report");
    }
    if (images_.size() >= kImagesKept) images_.clear();
    images_.emplace(bytes, image);
    return image;
  }

  // Scaled to fit the box with its proportions kept, centred vertically and
  // placed across by the object's alignment.
  static ImageItem FitImage(const ReportObject& o, double x, std::shared_ptr<const Image> image) {
    const double scale = std::min(o.width / static_cast<double>(image->width),
                                  o.height / static_cast<double>(image->height));
    const double w = image->width * scale, h = image->height * scale;
    double left = x;
    if (o.align == Align::Center) left += (o.width - w) / 2;
    if (o.align == Align::Right) left += o.width - w;
    return ImageItem{left, o.y + (o.height - h) / 2, w, h, std::move(image)};
  }

  void ResolvePageFields() {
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
        RowScope scope(data_, p.row, params_, ctx_, static_cast<int>(p.page + 1), static_cast<int>(doc_.pages.size()));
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
        const PageScope pages(*ctx_.regional, ctx_.printDate, static_cast<int>(p.page + 1),
                              static_cast<int>(doc_.pages.size()));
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
        it.text = "Página " + std::to_string(p.page + 1) + " de " + std::to_string(doc_.pages.size());
      } else {
        it.text = std::to_string(o.source == FieldSource::PageNumber ? p.page + 1 : doc_.pages.size());
        if (m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
      }
      it.x = AlignedX(o, o.font, p.originX + o.x, it.text);
    }
  }

  // ---- Expressions: formula fields, conditional suppression and formatting ----

  // The scope of `row` on the page being filled (or the page whose footer is
  // laid out). TotalPages is not known yet.
  RowScope Scope(const DataSet& d, const ParameterValues& params, int row) {
    const int page = scopePage_ > 0 ? scopePage_ : static_cast<int>(doc_.pages.size());
    RowScope scope(d, row, params, ctx_, page, -1);
    scope.totals = [this, &d, &params, row](const AggregateCall& call) { return Total(call, d, row, params); };
    return scope;
  }

  static_assert(static_cast<int>(AggregateKind::Sum) == static_cast<int>(SummaryKind::Sum) &&
                static_cast<int>(AggregateKind::Count) == static_cast<int>(SummaryKind::Count) &&
                static_cast<int>(AggregateKind::Average) == static_cast<int>(SummaryKind::Average) &&
                static_cast<int>(AggregateKind::Minimum) == static_cast<int>(SummaryKind::Minimum) &&
                static_cast<int>(AggregateKind::Maximum) == static_cast<int>(SummaryKind::Maximum));

  // The summary a total called in an expression stands for, as a `field`
  // total would be: without a level, the group of a group's header or footer
  // (`group` >= 0), the page in a page header or footer (`area`), the report
  // elsewhere. One per call and level, kept for the summaries' caches.
  const SummaryDef& CallDef(const AggregateCall& call, const Template& t, AreaKind area, int group, bool main) {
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
  Summaries::RowValue RowValueOf(const AggregateCall& call, const DataSet& d, const ParameterValues& params) const {
    return [this, &call, &d, &params](int r) { return call.Value(RowScope(d, r, params, ctx_, 1, -1)); };
  }

  // A total of the page (or any total in a page header or footer) waits for
  // the pages, as the `field` totals do.
  bool WaitsForPage(const AggregateCall& call, const DataSet& d) const {
    return &d == &data_ && (bandArea_ == AreaKind::PageHeader || bandArea_ == AreaKind::PageFooter ||
                            text::EqualsIgnoreCase(call.over, "page"));
  }
  bool FormulaWaitsForPage(const ReportObject& o, const DataSet& d) const {
    if (o.source != FieldSource::Formula) return false;
    for (const AggregateCall* call : o.formula->Aggregates())
      if (WaitsForPage(*call, d)) return true;
    return false;
  }

  // The value of a total called in an expression, for `row` of `d`: the
  // summaries of the report (or subreport) being laid out answer, over the
  // rows a `field` total of the same level takes.
  Variant Total(const AggregateCall& call, const DataSet& d, int row, const ParameterValues& params) {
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

  static ExpressionPtr FormulaOfItem(const Band& band, size_t item) {
    for (const auto& [index, formula] : band.pageFieldFormulas)
      if (index == item) return formula;
    return nullptr;
  }

  bool Suppressed(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row) {
    return s.suppress || (s.suppressIf && s.suppressIf->Holds(Scope(d, params, row)));
  }

  // The object with the formatting its conditions choose; itself when none applies.
  const ReportObject& Styled(const ReportObject& o, const ExpressionScope& scope) {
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

  std::string FormulaText(const ReportObject& o, const ExpressionScope& scope, bool* number) {
    const Variant v = o.formula->Evaluate(scope);
    if (number) *number = IsExact(v);
    return FormatValue(v, o.decimals, *ctx_.regional);
  }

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
  static constexpr size_t kBandsPerProgress = 50;
  size_t bands_ = 0;
};

}  // namespace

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
