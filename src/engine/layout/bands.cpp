// A section's objects placed in a band: the values of fields, lines, boxes,
// barcodes and images.
#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

// The text of a field or barcode; `number` tells whether it shows numbers only.
std::string Layouter::Value(const ReportObject& o, const DataSet& d, const ParameterValues& params, int row,
                            bool* number) {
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

Layouter::Frame* Layouter::FrameOf(const DataSet& d) {
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (&(*it)->d == &d) return it->get();
  return nullptr;
}

// Where `column` stands in `d`, remembered per data set and column object:
// a column is looked up for every field of every row.
int Layouter::IndexOf(const DataSet& d, const ColumnRef& column) {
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
const Variant* Layouter::Cell(const DataSet& d, int row, const ColumnRef& column) {
  const int idx = IndexOf(d, column);
  if (row < 0 || static_cast<size_t>(row) >= d.rows.size() || idx < 0 ||
      static_cast<size_t>(idx) >= d.rows[row].size())
    return nullptr;
  return &d.rows[row][idx];
}

Layouter::Band Layouter::MakeBand(const SectionDef& s, const DataSet& d, const ParameterValues& params, int row,
                                  double originX) {
  Band band;
  band.originX = originX;
  band.height = s.height;
  band.row = row;
  band.area = bandArea_;
  band.group = area_ ? area_->group : -1;
  const RowScope scope = Scope(d, params, row);
  // Each object's items and the bottom it reached, for those that grew.
  struct Placed {
    const ReportObject* o;
    size_t first, end;
    double bottom;
  };
  std::vector<Placed> placed;
  for (const ReportObject& plain : s.objects) {
    if (plain.suppressIf && plain.suppressIf->Holds(scope)) continue;
    const ReportObject& o = Styled(plain, scope);
    const double x = originX + o.x;
    const size_t first = band.items.size();
    double bottom = o.y + o.height;
    switch (o.kind) {
      case objectkind::kText:
        bottom = std::max(bottom, PlaceText(o, o.text, x, band.items));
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
          bottom = std::max(bottom, PlaceValue(o, text, exact, x, band.items));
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
    placed.push_back({&o, first, band.items.size(), bottom});
  }
  PushBelowGrown(band, placed);
  return band;
}

// A field that grew pushes down every object that stands below it (its top
// at or under the field's bottom as designed) and shares some of its width,
// by as much as it grew, and the section grows to hold them: nothing prints
// over the lines it gained, and the columns beside it keep their places.
// Pushes add up down a column of fields that grow.
template <class PlacedObjects>
void Layouter::PushBelowGrown(Band& band, const PlacedObjects& placed) {
  std::vector<size_t> byTop(placed.size());
  for (size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return placed[a].o->y < placed[b].o->y; });
  std::vector<double> shift(placed.size(), 0);
  const double designedHeight = band.height;
  for (size_t k = 0; k < byTop.size(); ++k) {
    const auto& j = placed[byTop[k]];
    for (size_t m = 0; m < k; ++m) {
      const auto& i = placed[byTop[m]];
      const double designed = i.o->y + i.o->height;
      const double grew = i.o->grow ? i.bottom - designed : 0;
      const double il = std::min(i.o->x, i.o->x + i.o->width), ir = std::max(i.o->x, i.o->x + i.o->width);
      const double jl = std::min(j.o->x, j.o->x + j.o->width), jr = std::max(j.o->x, j.o->x + j.o->width);
      const bool beneath = j.o->y >= designed && jl < ir && il < std::max(jr, jl + 1);
      if ((grew > 0 || shift[byTop[m]] > 0) && beneath)
        shift[byTop[k]] = std::max(shift[byTop[k]], shift[byTop[m]] + std::max(0.0, grew));
    }
  }
  double pushed = 0;
  for (size_t n = 0; n < placed.size(); ++n) {
    const auto& p = placed[n];
    pushed = std::max(pushed, shift[n]);
    if (shift[n] > 0)
      for (size_t it = p.first; it < p.end; ++it) std::visit([&](auto& item) { Shift(item, shift[n]); }, band.items[it]);
    if (p.o->kind == objectkind::kSubreport) band.subreportShift.push_back(shift[n]);
    // Texts may reach below the section (a line taller than its field);
    // other objects keep the section's height unless pushed.
    const bool text = p.o->kind == objectkind::kText || p.o->kind == objectkind::kField;
    band.height = std::max(band.height, (text ? p.bottom : std::min(p.bottom, designedHeight)) + shift[n]);
  }
  band.height = std::max(band.height, designedHeight + pushed);
}

// The bars of a barcode object and, for a linear one that asks for it, its
// text where the symbology puts it, in the object's font family sized to
// the bars. A value the symbology cannot carry stops the report.
void Layouter::PlaceBarcode(const ReportObject& o, const std::string& data, double x, std::vector<PageItem>& out) {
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

std::string Layouter::BarcodeFailure(const ReportObject& o, const std::string& data, const std::string& reason) const {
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

// The image in an image object's column on `row`; none for a null or
// empty value. The same bytes on many rows are decoded once.
std::shared_ptr<const Image> Layouter::ColumnImage(const ReportObject& o, const DataSet& d, int row) {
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
ImageItem Layouter::FitImage(const ReportObject& o, double x, std::shared_ptr<const Image> image) {
  const double scale = std::min(o.width / static_cast<double>(image->width),
                                o.height / static_cast<double>(image->height));
  const double w = image->width * scale, h = image->height * scale;
  double left = x;
  if (o.align == Align::Center) left += (o.width - w) / 2;
  if (o.align == Align::Right) left += o.width - w;
  return ImageItem{left, o.y + (o.height - h) / 2, w, h, std::move(image)};
}

}  // namespace layout_impl
}  // namespace tarvonel::engine
