#include "backends/reportrt/layout.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "backends/reportrt/expression.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::reportrt {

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
          if (Suppressed(s, data_, params_, -1)) continue;
          Band band = MakeBand(s, data_, params_, -1, left_);
          Emit(band, p, y);
          y += band.height;
        }
    }
    scopePage_ = 0;
    ResolvePageFields();
    return std::move(doc_);
  }

 private:
  struct PendingField {
    size_t page, item;
    const ReportObject* object;
    double originX;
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
    if (const AreaDef* a = Find(t_, AreaKind::PageHeader))
      for (const SectionDef& s : a->sections) {
        if (Suppressed(s, data_, params_, mainRow)) continue;
        Band band = MakeBand(s, data_, params_, mainRow, left_);
        Emit(band, doc_.pages.size() - 1, y_);
        y_ += band.height;
      }
    bodyTop_ = y_;
  }

  // Report header, one band per row and section of the details, report footer.
  void Flow(const Template& t, const DataSet& d, const ParameterValues& params, double originX) {
    const int last = static_cast<int>(d.rows.size()) - 1;
    Area(t, AreaKind::ReportHeader, d, params, last >= 0 ? 0 : -1, originX);
    for (int r = 0; r <= last; ++r) Area(t, AreaKind::Details, d, params, r, originX);
    Area(t, AreaKind::ReportFooter, d, params, last, originX);
  }

  void Area(const Template& t, AreaKind kind, const DataSet& d, const ParameterValues& params,
            int row, double originX) {
    const AreaDef* a = Find(t, kind);
    if (!a) return;
    if (depth_ == 0) mainRow_ = row;
    for (const SectionDef& s : a->sections) {
      if (Suppressed(s, d, params, row)) continue;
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
          pending_.push_back({page, items.size(), band.pageFields[k], band.originX, FormulaOfItem(band, i)});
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

  // The text of a field or barcode; `number` tells whether it shows numbers only.
  std::string Value(const ReportObject& o, const DataSet& d, const ParameterValues& params, int row,
                    bool* number = nullptr) {
    if (number) *number = false;
    switch (o.source) {
      case FieldSource::Column: {
        const Variant* cell = Cell(d, row, o.column);
        if (!cell) return {};
        if (number) *number = IsNumber(*cell);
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
          numbers = numbers && IsNumber(it->second[k]);
        }
        if (number) *number = numbers;
        return s;
      }
      case FieldSource::PrintDate:
        return ctx_.regional->FormatDate(ctx_.printDate);
      default:
        return {};
    }
  }

  static bool IsNumber(const Variant& v) {
    return v.Type() == VarType::Integer || v.Type() == VarType::Long || v.Type() == VarType::Double;
  }

  // As many '#' as fill `width` (one at least), as report tools show a number
  // that does not fit.
  std::string Hashes(const FontStyle& f, double width) {
    const double one = std::max(m_.Width(f, "#"), 1.0);
    std::string hashes(std::max<size_t>(1, static_cast<size_t>(width / one)), '#');
    while (hashes.size() > 1 && m_.Width(f, hashes) > width) hashes.pop_back();
    return hashes;
  }

  // The value of `column` in `row`, or null outside the data set.
  static const Variant* Cell(const DataSet& d, int row, const ColumnRef& column) {
    const int idx = d.Index(column);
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
              (o.source == FieldSource::Formula && o.formula->DependsOnPages())) {
            band.pageFields.push_back(&o);
            band.pageFieldItems.push_back(band.items.size());
            if (o.source == FieldSource::Formula)
              band.pageFieldFormulas.emplace_back(band.items.size(),
                                                  std::make_shared<const Expression>(o.formula->Bind(scope)));
            band.items.push_back(TextItem{x, static_cast<double>(o.y), static_cast<double>(o.width),
                                          static_cast<double>(o.height), o.y + m_.Ascent(o.font), "", o.font,
                                          o.color});
          } else {
            bool number = false;
            std::string text = o.source == FieldSource::Formula ? FormulaText(o, scope, &number)
                                                                : Value(o, d, params, row, &number);
            // A number is never cut: one wider than its field shows as "###".
            const bool tooWide = number && m_.Width(o.font, text) > o.width;
            if (tooWide) text = Hashes(o.font, o.width);
            band.height = std::max(band.height, PlaceText(o, text, x, band.items, tooWide));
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
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
      const size_t nl = s.find('\n', start);
      const std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      std::string line;
      size_t p = 0;
      while (p <= para.size()) {
        size_t sp = para.find(' ', p);
        if (sp == std::string::npos) sp = para.size();
        const std::string word = para.substr(p, sp - p);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (m_.Width(f, candidate) <= width || line.empty()) {
          line = candidate;
        } else {
          lines.push_back(line);
          line = word;
        }
        // A word wider than the whole line is broken where it must.
        while (m_.Width(f, line) > width && text::Len(line) > 1) {
          std::string head = Fit(f, line, width);
          if (head.empty()) head = text::Left(line, 1);
          lines.push_back(head);
          line = line.substr(head.size());
        }
        p = sp + 1;
      }
      lines.push_back(line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return lines;
  }

  double AlignedX(const ReportObject& o, double x, const std::string& line) {
    const double w = m_.Width(o.font, line);
    switch (o.align) {
      case Align::Center: return x + (o.width - w) / 2;
      case Align::Right: return x + o.width - w;
      default: return x;
    }
  }

  // Places the text of `o`; answers the bottom it reaches, relative to the band.
  // `asIs`: one line, neither wrapped nor cut.
  double PlaceText(const ReportObject& o, const std::string& s, double x, std::vector<PageItem>& out,
                   bool asIs = false) {
    if (s.empty()) return o.y + o.height;
    std::vector<std::string> lines;
    if (asIs) {
      lines.push_back(s);
    } else if (o.grow) {
      lines = Wrap(o.font, s, o.width);
    } else {
      lines.push_back(Fit(o.font, s.substr(0, s.find('\n')), o.width));
    }
    const double lh = m_.LineHeight(o.font);
    for (size_t i = 0; i < lines.size(); ++i) {
      const double top = o.y + i * lh;
      out.push_back(TextItem{AlignedX(o, x, lines[i]), top, static_cast<double>(o.width), lh,
                             top + m_.Ascent(o.font), lines[i], o.font, o.color});
    }
    return std::max<double>(o.y + o.height, o.y + lines.size() * lh);
  }

  void ResolvePageFields() {
    for (const PendingField& p : pending_) {
      TextItem& it = std::get<TextItem>(doc_.pages[p.page].items[p.item]);
      const ReportObject& o = *p.object;
      if (p.bound) {
        const PageScope pages(*ctx_.regional, ctx_.printDate, static_cast<int>(p.page + 1),
                              static_cast<int>(doc_.pages.size()));
        const Variant v = p.bound->Evaluate(pages);
        it.text = FormatValue(v, o.decimals, *ctx_.regional);
        if (IsNumber(v) && m_.Width(o.font, it.text) > o.width) it.text = Hashes(o.font, o.width);
        else if (!IsNumber(v)) it.text = Fit(o.font, it.text.substr(0, it.text.find('\n')), o.width);
      } else {
        it.text = std::to_string(o.source == FieldSource::PageNumber ? p.page + 1 : doc_.pages.size());
      }
      it.x = AlignedX(o, p.originX + o.x, it.text);
    }
  }

  // ---- Expressions: formula fields, conditional suppression and formatting ----

  // The scope of `row` on the page being filled (or the page whose footer is
  // laid out). TotalPages is not known yet.
  RowScope Scope(const DataSet& d, const ParameterValues& params, int row) const {
    const int page = scopePage_ > 0 ? scopePage_ : static_cast<int>(doc_.pages.size());
    RowScope scope(d, row, params, ctx_, page, -1);
    scope.totals = [this, &d, row](const AggregateCall& call) { return Total(call, d, row); };
    return scope;
  }

  // The value of a total called in an expression, for `row` of `d`: where the
  // layout's groups and summaries answer. Without them there is none.
  Variant Total(const AggregateCall& call, const DataSet&, int) const {
    Raise(tarvonel::err::kInvalidCall, "o total " + call.Key() + " não tem valor neste relatório", "Tarvonel.Report");
  }

  static ExpressionPtr FormulaOfItem(const Band& band, size_t item) {
    for (const auto& [index, formula] : band.pageFieldFormulas)
      if (index == item) return formula;
    return nullptr;
  }

  bool Suppressed(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row) const {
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
    if (number) *number = IsNumber(v);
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
  std::deque<ReportObject> styled_;  // objects restyled by their conditions, kept for pending fields
  int scopePage_ = 0;                // the page of the footer being laid out, 0 while flowing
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

}  // namespace tarvonel::reportrt
