/*
 * Draws the template's paper, its bands stacked one under another from the top margin (or inside
 * the designed label of a sheet), and each band's objects, and turns mouse, wheel, keyboard and
 * column drops into changes of the designer document. Relayout builds the Layout (paper size,
 * label cells, content origin, each section's top) that every conversion between twips and pixels
 * reads, so it must run again after any change to the model or to the zoom. A mouse drag calls
 * Begin on its first real movement, edits Live() on each move, and is closed by Commit on release,
 * so the whole drag is one undoable command. Keys go through the document's own commands, and
 * clicks on a section or column drops reach the host through the sectionClicked and columnDropped
 * callbacks.
 */
#include "backends/qt/template_designer_canvas.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "backends/qt/application.h"
#include "engine/expr/expression.h"
#include "engine/layout/label_sheet.h"
#include "engine/paint/barcode.h"

namespace tarvonel::qt {

using designer::ObjectRef;
using designer::SectionRef;

namespace {
constexpr int kRuler = 22;    // pixels of each ruler
constexpr int kMargin = kRuler + 14;  // paper's top from the widget's
constexpr int kBandNames = 120;       // the column left of the paper naming the bands
// With these values the paper's left edge is 156 pixels from the widget's left (22 + 14 + 120) and
// its top is 36 pixels down (kMargin).
constexpr int kLeft = kMargin + kBandNames;  // paper's left from the widget's
constexpr int kHandle = 7;    // the resize handle's side
constexpr int kEdgeGrip = 3;  // how near a band's edge grips it
// The payload is UTF-8 text of two tab-separated fields; dropEvent passes the first and the second
// to columnDropped.
const char kColumnMime[] = "application/x-tarvonel-coluna";

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// Relayout runs here so that the minimum size and layout_ are set before the first paint or hit
// test.
DesignerCanvas::DesignerCanvas(designer::DesignDocument& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  setObjectName("tela");
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(true);
  setAccessibleName("Tela do mapa");
  Relayout();
}

void DesignerCanvas::SetUnit(designer::Unit unit) {
  unit_ = unit;
  update();
}

// One millimetre, a quarter of a centimetre or an eighth of an inch, in twips; any unit_ value
// outside the switch gets the fixed fallback below.
int32_t DesignerCanvas::GridStep() const {
  switch (unit_) {
    case designer::Unit::Millimetre: return designer::ToTwips(1, unit_);
    case designer::Unit::Centimetre: return designer::ToTwips(0.25, unit_);
    case designer::Unit::Inch: return designer::ToTwips(0.125, unit_);
  }
  return 57;
}

// Pixels per twip. For example, with 15 twips per screen pixel and a zoom of 1, a 1440-twip inch
// is 96 pixels.
double DesignerCanvas::Scale() const { return zoom_ / TwipsPerPixelX(); }
int DesignerCanvas::Px(double twips) const { return static_cast<int>(std::lround(twips * Scale())); }

QPoint DesignerCanvas::PaperPixel(int32_t x, int32_t y) const { return {kLeft + Px(x), kMargin + Px(y)}; }

// The zoom is held between 0.25 and 8, and the layout is redone because the widget's minimum size
// depends on the zoom.
void DesignerCanvas::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, 0.25, 8.0);
  Relayout();
}

// The band-name column and the margins are kept out of the width. For example, a 1000-pixel
// viewport leaves 808 pixels; at 15 twips per pixel a 12240-twip page is 816 pixels wide, so the
// zoom becomes about 0.99. The max(1, …) keeps the ratio positive for a tiny viewport.
void DesignerCanvas::FitWidth(QSize viewport) {
  const double w = std::max(1, viewport.width() - kLeft - kMargin);
  SetZoom(w / (layout_.paperWidth / TwipsPerPixelX()));
}

// Takes the smaller of the width and height ratios so that the whole page fits both ways.
void DesignerCanvas::FitPage(QSize viewport) {
  const double w = std::max(1, viewport.width() - kLeft - kMargin);
  const double h = std::max(1, viewport.height() - 2 * kMargin);
  SetZoom(std::min(w / (layout_.paperWidth / TwipsPerPixelX()), h / (layout_.paperHeight / TwipsPerPixelY())));
}

void DesignerCanvas::Relayout() {
  const engine::Template& t = doc_.Model();
  Layout l;
  l.sections = doc_.Sections();
  engine::PageSize paper{12240, 15840};
  try {
    paper = engine::PageSizeOf(t.page);
  } catch (...) {
    // An unknown paper code is the loader's to refuse; letter meanwhile.
  }
  l.paperWidth = paper.width;
  l.paperHeight = paper.height;
  // Each position of the sheet gets its slot. The first position, clamped into 1..PerSheet (0
  // becomes 1, 99 on a 30-label sheet becomes 30), is the cell being designed; the others are only
  // drawn grey.
  if (t.labels) {
    const engine::LabelSheetDef& sheet = *t.labels;
    const int first = std::clamp(sheet.firstPosition, 1, std::max(1, sheet.PerSheet()));
    for (int32_t pos = 1; pos <= sheet.PerSheet(); ++pos) {
      const engine::LabelSlot slot = engine::SlotOf(sheet, pos);
      const QRect r(int(slot.x), int(slot.y), int(sheet.labelWidth), int(sheet.labelHeight));
      if (pos == first) l.cell = r;
      else l.greyCells.push_back(r);
    }
    // For labels the page margins apply inside the cell, so content starts at the cell's corner
    // plus the margins and is as wide as a label less its side margins.
    l.originX = l.cell->x() + t.page.leftMargin;
    l.originY = l.cell->y() + t.page.topMargin;
    l.contentWidth = std::max(0, int(sheet.labelWidth) - t.page.leftMargin - t.page.rightMargin);
  } else {
    l.originX = t.page.leftMargin;
    l.originY = t.page.topMargin;
    l.contentWidth = std::max(0, paper.width - t.page.leftMargin - t.page.rightMargin);
  }
  // Sections follow one another without gaps, each top being the previous top plus the previous
  // height.
  int32_t y = l.originY;
  for (SectionRef s : l.sections) {
    l.tops.push_back(y);
    y += doc_.Section(s)->height;
  }
  // A report's paper grows to hold every band plus the bottom margin, so tall bands stay visible;
  // a label sheet keeps its own height.
  if (!t.labels) l.paperHeight = std::max(l.paperHeight, y + t.page.bottomMargin);
  layout_ = std::move(l);
  // The minimum size covers the paper plus the rulers, the band names and the margins; resize
  // makes the widget take that size straight away.
  setMinimumSize(kLeft + kMargin + Px(layout_.paperWidth), 2 * kMargin + Px(layout_.paperHeight));
  resize(minimumSize());
  update();
}

// A section not in the layout falls back to the content origin.
int32_t DesignerCanvas::SectionTop(SectionRef s) const {
  for (size_t i = 0; i < layout_.sections.size(); ++i)
    if (layout_.sections[i] == s) return layout_.tops[i];
  return layout_.originY;
}

QPoint DesignerCanvas::PixelOf(SectionRef s, int32_t x, int32_t y) const {
  return PaperPixel(layout_.originX + x, SectionTop(s) + y);
}

// The inverse of PixelOf. A band of height 0 still takes one twip so it can be hit. The optional
// outputs are relative to the content origin and the band's top, so x is negative left of the
// margin. The first band that matches wins.
std::optional<SectionRef> DesignerCanvas::SectionAt(QPoint pixel, int32_t* x, int32_t* y) const {
  const double px = (pixel.x() - kLeft) / Scale();
  const double py = (pixel.y() - kMargin) / Scale();
  for (size_t i = 0; i < layout_.sections.size(); ++i) {
    const int32_t top = layout_.tops[i];
    const int32_t h = doc_.Section(layout_.sections[i])->height;
    if (py >= top && py < top + std::max(h, 1)) {
      if (x) *x = static_cast<int32_t>(std::lround(px - layout_.originX));
      if (y) *y = static_cast<int32_t>(std::lround(py - top));
      return layout_.sections[i];
    }
  }
  return std::nullopt;
}

// A strip 7 pixels tall (kEdgeGrip on each side plus the line) along a band's bottom, across the
// content width; empty for an unknown section.
QRect DesignerCanvas::BandEdge(SectionRef s) const {
  const engine::SectionDef* sec = doc_.Section(s);
  if (!sec) return {};
  const QPoint left = PaperPixel(layout_.originX, SectionTop(s) + sec->height);
  return QRect(left.x(), left.y() - kEdgeGrip, Px(layout_.contentWidth), 2 * kEdgeGrip + 1);
}

// normalized keeps the box valid when width or height is negative; the extra pixel makes the right
// and bottom edges inclusive.
QRect DesignerCanvas::ObjectPixels(ObjectRef r) const {
  const engine::ReportObject* o = doc_.Object(r);
  if (!o) return {};
  const QPoint a = PixelOf(r.Section(), o->x, o->y);
  const QPoint b = PixelOf(r.Section(), o->x + o->width, o->y + o->height);
  return QRect(a, b).normalized().adjusted(0, 0, 1, 1);
}

// The handle is centred on the box's bottom-right corner.
QRect DesignerCanvas::HandlePixels(ObjectRef r) const {
  const QRect box = ObjectPixels(r);
  return QRect(box.right() - kHandle / 2, box.bottom() - kHandle / 2, kHandle, kHandle);
}

// Searched backwards so that the object drawn last, the one on top, is found first; the 2-pixel
// margin lets thin lines be caught.
std::optional<ObjectRef> DesignerCanvas::ObjectAt(QPoint pixel) const {
  const auto all = doc_.AllObjects();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (ObjectPixels(*it).adjusted(-2, -2, 2, 2).contains(pixel)) return *it;
  return std::nullopt;
}

namespace {

// The text shown in place of a field's value on the canvas: the column, parameter, summary operand
// or formula it comes from.
QString FieldLabel(const engine::ReportObject& o) {
  using engine::FieldSource;
  switch (o.source) {
    case FieldSource::Column: return "{" + Q(o.column.Text()) + "}";
    case FieldSource::Parameter: return "{?" + Q(o.parameter) + "}";
    case FieldSource::PrintDate: return "{Data de impressão}";
    case FieldSource::PageNumber: return "{Página}";
    case FieldSource::TotalPages: return "{Total de páginas}";
    case FieldSource::PageOfPages: return "Página n de m";
    case FieldSource::Summary: return "{Σ " + Q(o.summary.operand.Text()) + "}";
    case FieldSource::Formula: return "{" + (o.formula ? Q(o.formula->Text()) : QString("fórmula")) + "}";
  }
  return {};
}

}  // namespace

void DesignerCanvas::DrawObject(QPainter& p, const engine::ReportObject& o, const QRect& box) const {
  namespace kind = engine::objectkind;
  p.save();
  auto textFont = [&] {
    QFont f(Q(o.font.family));
    // Points times 20 give twips, then pixels; for example a 10-point font is 200 twips, about 13
    // pixels at 15 twips per pixel. It is never less than 1 pixel.
    f.setPixelSize(std::max(1, Px(o.font.size * 20)));
    f.setBold(o.font.bold);
    f.setItalic(o.font.italic);
    return f;
  };
  // Horizontal alignment follows the object; vertical is always top.
  const int align = (o.align == engine::Align::Center  ? Qt::AlignHCenter
                     : o.align == engine::Align::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft) | Qt::AlignTop;
  switch (o.kind) {
    case kind::kLine:
      p.setPen(QPen(QColor::fromRgb(o.color), std::max(1, Px(o.lineWidth))));
      // Drawn corner to corner, less the extra pixel that ObjectPixels adds.
      p.drawLine(box.topLeft(), box.bottomRight() - QPoint(1, 1));
      break;
    case kind::kBox:
      p.setPen(QPen(Qt::black, std::max(1, Px(o.lineWidth))));
      p.drawRect(box.adjusted(0, 0, -1, -1));
      break;
    case kind::kImage:
      p.fillRect(box, QColor(255, 248, 220));
      p.setPen(QPen(QColor(180, 150, 60), 1, Qt::DashLine));
      p.drawRect(box.adjusted(0, 0, -1, -1));
      // Shows the image file's name, or the column it is read from when there is no file.
      p.drawText(box, Qt::AlignCenter, o.imageFile.empty() ? "{" + Q(o.column.Text()) + "}" : Q(o.imageFile));
      break;
    case kind::kBarcode: {
      // Bars of a fixed pattern: where the code goes, not the code.
      const int bottom = o.humanReadable ? box.bottom() - box.height() / 4 : box.bottom();
      for (int x = box.left(), i = 0; x < box.right(); ++i) {
        // Bar widths cycle 1, 2, 3, 1…: i = 1 gives 7 % 3 = 1, so width 2. Only even i are filled;
        // odd i leave gaps.
        const int w = 1 + (i * 7 % 3);
        if (i % 2 == 0) p.fillRect(QRect(x, box.top(), w, bottom - box.top()), Qt::black);
        x += w;
      }
      QFont f = font();
      f.setPixelSize(std::max(6, std::min(12, box.height() / 4)));
      p.setFont(f);
      const QString label = Q(engine::SymbologyName(o.symbology)) + " " + FieldLabel(o);
      if (o.humanReadable) {
        p.drawText(QRect(box.left(), bottom, box.width(), box.bottom() - bottom), Qt::AlignCenter, label);
      } else {
        // Without a caption the label sits on a translucent white strip at the top so it can be
        // read over the bars.
        p.fillRect(QRect(box.left(), box.top(), box.width(), f.pixelSize() + 2), QColor(255, 255, 255, 200));
        p.drawText(box, Qt::AlignTop | Qt::AlignLeft, label);
      }
      break;
    }
    case kind::kSubreport:
      p.fillRect(box, QColor(230, 230, 240));
      p.drawText(box, Qt::AlignCenter, "Sub-relatório");
      break;
    // Texts and every field kind not listed above are drawn as text in their own font, clipped to
    // the box.
    default: {
      p.setFont(textFont());
      p.setPen(QColor::fromRgb(o.color));
      p.setClipRect(box);
      p.drawText(box, align, o.kind == kind::kText ? Q(o.text) : FieldLabel(o));
      p.setClipping(false);
      // Fields have a faint frame, texts none, as on paper.
      if (o.kind != kind::kText) {
        p.setPen(QPen(QColor(150, 170, 210), 1, Qt::DotLine));
        p.drawRect(box.adjusted(0, 0, -1, -1));
      }
    }
  }
  p.restore();
}

void DesignerCanvas::DrawRulers(QPainter& p) const {
  p.save();
  p.fillRect(QRect(0, 0, width(), kRuler), QColor(245, 245, 245));
  p.fillRect(QRect(0, 0, kRuler, height()), QColor(245, 245, 245));
  p.setPen(Qt::darkGray);
  QFont f = font();
  f.setPixelSize(9);
  p.setFont(f);
  // Millimetres: a tick each, labelled each ten; centimetres and inches:
  // a tick each tenth or eighth, labelled at each whole.
  const double step = unit_ == designer::Unit::Millimetre ? 1 : unit_ == designer::Unit::Centimetre ? 0.1 : 0.125;
  const int labelEvery = unit_ == designer::Unit::Inch ? 8 : 10;
  const int32_t across = layout_.paperWidth, down = layout_.paperHeight;
  for (int i = 0;; ++i) {
    const int32_t tw = designer::ToTwips(i * step, unit_);
    // Ticks run until they pass the larger of the paper's width and height, so both rulers share
    // one loop.
    if (tw > std::max(across, down)) break;
    const bool major = i % labelEvery == 0;
    // Half ticks fall halfway between labels: every 5 mm, every half centimetre or every half
    // inch.
    const bool half = !major && i % (labelEvery / 2) == 0;
    // Minor ticks are dropped when they would be less than 3 pixels apart; labelled and half ticks
    // stay.
    if (!major && !half && Px(designer::ToTwips(step, unit_)) < 3) continue;
    const int len = major ? 10 : half ? 6 : 3;
    if (tw <= across) {
      const int x = kLeft + Px(tw);
      p.drawLine(x, kRuler - len, x, kRuler);
      // Labels are in the unit: for example the tick i = 20 in millimetres shows "20", and i = 10
      // in centimetres shows "1".
      if (major) p.drawText(x + 2, 9, QString::number(i * step, 'g', 4));
    }
    if (tw <= down) {
      const int y = kMargin + Px(tw);
      p.drawLine(kRuler - len, y, kRuler, y);
      if (major) p.drawText(1, y + 10, QString::number(i * step, 'g', 4));
    }
  }
  p.restore();
}

// Paint order: background, band-name column, shadowed paper, label cells, margins, then each
// band's grid, name, separator and objects, then selection frames, snap guides, the rubber band,
// the rulers (so they cover whatever scrolls under them) and the focus frame.
void DesignerCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(160, 160, 160));
  p.fillRect(QRect(kRuler, 0, kBandNames, height()), QColor(225, 225, 225));
  const QRect paper(PaperPixel(0, 0), PaperPixel(layout_.paperWidth, layout_.paperHeight));
  p.fillRect(paper.translated(3, 3), QColor(110, 110, 110));
  p.fillRect(paper, Qt::white);
  // The sheet's other labels greyed, the one designed framed.
  p.setPen(QPen(QColor(175, 175, 175), 1));
  p.setBrush(QColor(215, 215, 215));
  for (const QRect& c : layout_.greyCells)
    p.drawRect(QRect(PaperPixel(c.x(), c.y()), PaperPixel(c.x() + c.width(), c.y() + c.height())).adjusted(0, 0, -1, -1));
  p.setBrush(Qt::NoBrush);
  if (layout_.cell) {
    const QRect& c = *layout_.cell;
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawRect(QRect(PaperPixel(c.x(), c.y()), PaperPixel(c.x() + c.width(), c.y() + c.height())));
  }
  // The margins.
  p.setPen(QPen(QColor(120, 160, 230), 1, Qt::DashLine));
  // The bottom of the last band, or the origin when there are no sections.
  const int32_t bottom = layout_.tops.empty() ? layout_.originY
                                              : layout_.tops.back() + doc_.Section(layout_.sections.back())->height;
  p.drawRect(QRect(PaperPixel(layout_.originX, layout_.originY),
                   PaperPixel(layout_.originX + layout_.contentWidth, std::max(bottom, layout_.originY))));

  const engine::Template& t = doc_.Model();
  const int gridPx = Px(GridStep());
  QFont bandFont = font();
  bandFont.setPixelSize(10);
  for (size_t i = 0; i < layout_.sections.size(); ++i) {
    const SectionRef s = layout_.sections[i];
    const engine::SectionDef& sec = *doc_.Section(s);
    const QRect band(PaperPixel(layout_.originX, layout_.tops[i]),
                     PaperPixel(layout_.originX + layout_.contentWidth, layout_.tops[i] + sec.height));
    // Grid dots are drawn only when they are at least 5 pixels apart.
    if (gridPx >= 5) {
      p.setPen(QColor(200, 200, 200));
      for (int gx = band.left(); gx <= band.right(); gx += gridPx)
        for (int gy = band.top(); gy <= band.bottom(); gy += gridPx) p.drawPoint(gx, gy);
    }
    p.setPen(QColor(110, 110, 110));
    p.setFont(bandFont);
    // The section's area index selects the template area whose title names the band.
    const engine::AreaDef& area = t.areas[size_t(s.area)];
    // The band's name in the column left of the paper, level with it.
    const QRect names(kRuler + 4, band.top(), kBandNames - 8, std::max(band.height(), 12));
    const QString title = Q(designer::AreaTitle(t, area) + (sec.name.empty() ? "" : ": " + sec.name));
    p.setPen(Qt::black);
    p.drawText(names, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, title);
    p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    // The separator starts at the ruler, runs under the band name and goes a little past the
    // content.
    p.drawLine(kRuler, band.bottom(), band.right() + kMargin / 2, band.bottom());
    for (ObjectRef r : doc_.Objects(s)) DrawObject(p, *doc_.Object(r), ObjectPixels(r));
  }
  // Each selected object gets a frame and a filled resize handle.
  for (ObjectRef r : doc_.Selection()) {
    p.setPen(QPen(QColor(30, 90, 220), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(ObjectPixels(r).adjusted(-1, -1, 0, 0));
    p.fillRect(HandlePixels(r), QColor(30, 90, 220));
  }
  p.setPen(QPen(QColor(220, 0, 160), 1));
  // Guides are positions in the section being dragged, drawn across the whole widget.
  for (const designer::Guide& g : guides_) {
    if (g.vertical) {
      const int x = PixelOf(guideSection_, g.at, 0).x();
      p.drawLine(x, kRuler, x, height());
    } else {
      const int y = PixelOf(guideSection_, 0, g.at).y();
      p.drawLine(kRuler, y, width(), y);
    }
  }
  if (drag_ == Drag::Rubber) {
    p.setPen(QPen(QColor(30, 90, 220), 1, Qt::DashLine));
    p.setBrush(QColor(30, 90, 220, 30));
    p.drawRect(rubber_.normalized());
  }
  DrawRulers(p);
  if (hasFocus()) {
    p.setPen(QPen(palette().highlight().color(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
  }
}

// A press goes, in this order, to a band's bottom edge, to the handle of a selected object, to an
// object, and otherwise starts a rubber band. A band edge therefore wins over any object lying
// under it.
void DesignerCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus();
  pressed_ = e->position().toPoint();
  dragBegun_ = false;
  guides_.clear();
  for (SectionRef s : layout_.sections)
    if (BandEdge(s).contains(pressed_)) {
      drag_ = Drag::Band;
      dragSection_ = s;
      bandStart_ = doc_.Section(s)->height;
      return;
    }
  for (ObjectRef r : doc_.Selection())
    if (HandlePixels(r).adjusted(-1, -1, 1, 1).contains(pressed_)) {
      drag_ = Drag::Resize;
      dragObject_ = r;
      // A resize keeps only the one object's starting bounds.
      dragStart_ = {designer::DesignDocument::Bounds(*doc_.Object(r))};
      return;
    }
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (auto r = ObjectAt(pressed_)) {
    if (sectionClicked) sectionClicked(r->Section());
    // Shift+click only toggles the object's selection; no drag follows.
    if (shift) {
      doc_.ToggleSelected(*r);
      drag_ = Drag::None;
      return;
    }
    // Clicking an object that is already selected keeps the rest of the selection, so the drag
    // moves all of it.
    if (!doc_.IsSelected(*r)) doc_.Select({*r});
    drag_ = Drag::Move;
    dragObject_ = *r;
    dragStart_.clear();
    // dragStart_ is filled in selection order, so dragStart_[i] belongs to Selection()[i] while
    // moving.
    for (ObjectRef s : doc_.Selection()) dragStart_.push_back(designer::DesignDocument::Bounds(*doc_.Object(s)));
    return;
  }
  if (auto s = SectionAt(pressed_); s && sectionClicked) sectionClicked(*s);
  // Without Shift a press on empty space clears the selection; with Shift the rubber band adds to
  // it.
  if (!shift) doc_.Select({});
  drag_ = Drag::Rubber;
  rubber_ = QRect(pressed_, pressed_);
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // With no drag in progress, the cursor only shows when a band edge can be gripped.
  if (drag_ == Drag::None) {
    bool onEdge = false;
    for (SectionRef s : layout_.sections) onEdge = onEdge || BandEdge(s).contains(at);
    setCursor(onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    return;
  }
  // Movements under 3 pixels are ignored, so a plain click opens no command.
  if (!dragBegun_ && (at - pressed_).manhattanLength() < 3) return;
  const int32_t dx = static_cast<int32_t>(std::lround((at.x() - pressed_.x()) / Scale()));
  const int32_t dy = static_cast<int32_t>(std::lround((at.y() - pressed_.y()) / Scale()));
  const bool toGrid = !(e->modifiers() & Qt::AltModifier);  // Alt: free of the grid
  if (drag_ == Drag::Rubber) {
    rubber_.setBottomRight(at);
    update();
    return;
  }
  // The command opens once per drag; later moves edit the live template, and Relayout follows each
  // move.
  if (!dragBegun_) {
    doc_.Begin();
    dragBegun_ = true;
  }
  engine::Template& live = doc_.Live();
  auto object = [&live](ObjectRef r) -> engine::ReportObject& {
    return live.areas[size_t(r.area)].sections[size_t(r.section)].objects[size_t(r.object)];
  };
  guides_.clear();
  if (drag_ == Drag::Band) {
    // A band's height is snapped unless Alt is held, and never goes below 0.
    live.areas[size_t(dragSection_.area)].sections[size_t(dragSection_.section)].height =
        std::max(0, toGrid ? designer::SnapToGrid(bandStart_ + dy, GridStep()) : bandStart_ + dy);
  } else if (drag_ == Drag::Resize) {
    engine::ReportObject& o = object(dragObject_);
    const designer::Rect& s = dragStart_[0];
    const int32_t right = toGrid ? designer::SnapToGrid(s.Right() + dx, GridStep()) : s.Right() + dx;
    const int32_t bottom = toGrid ? designer::SnapToGrid(s.Bottom() + dy, GridStep()) : s.Bottom() + dy;
    // Lines may shrink to zero width or height; other objects keep at least one twip.
    o.width = std::max(o.kind == engine::objectkind::kLine ? 0 : 1, right - s.x);
    o.height = std::max(o.kind == engine::objectkind::kLine ? 0 : 1, bottom - s.y);
  } else if (drag_ == Drag::Move) {
    // The object under the mouse snaps, to the others of its section and to
    // the grid; the rest of the selection moves by as much.
    const auto& sel = doc_.Selection();
    // The object under the mouse is found in the selection to pick its starting bounds; this
    // relies on the selection not changing during the drag.
    const size_t lead = size_t(std::find(sel.begin(), sel.end(), dragObject_) - sel.begin());
    designer::Rect moving = dragStart_[lead];
    moving.x += dx;
    moving.y += dy;
    std::vector<designer::Rect> others;
    for (ObjectRef r : doc_.Objects(dragObject_.Section()))
      if (!doc_.IsSelected(r)) others.push_back(designer::DesignDocument::Bounds(*doc_.Object(r)));
    // The snap tolerance is 4 pixels expressed in twips at this zoom.
    const designer::Snapped s =
        designer::SnapMove(moving, others, GridStep(), static_cast<int32_t>(std::lround(4 / Scale())), toGrid);
    guides_ = s.guides;
    guideSection_ = dragObject_.Section();
    // The lead object's snapped offset moves every selected object. Each is clamped at 0 on its
    // own, so an object at x = 100 moved by -300 stops at 0 while the others keep moving.
    const int32_t ddx = s.x - dragStart_[lead].x, ddy = s.y - dragStart_[lead].y;
    for (size_t i = 0; i < sel.size(); ++i) {
      engine::ReportObject& o = object(sel[i]);
      o.x = std::max(0, dragStart_[i].x + ddx);
      o.y = std::max(0, dragStart_[i].y + ddy);
    }
  }
  Relayout();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const Drag was = drag_;
  drag_ = Drag::None;
  guides_.clear();
  if (was == Drag::Rubber) {
    const QRect area = rubber_.normalized();
    // With Shift the previous selection is kept and the rubber band's objects are added to it.
    std::vector<ObjectRef> picked = (e->modifiers() & Qt::ShiftModifier) ? doc_.Selection() : std::vector<ObjectRef>{};
    // A rubber band no larger than 2 pixels either way is taken as a click and picks nothing new.
    if (area.width() > 2 || area.height() > 2)
      for (ObjectRef r : doc_.AllObjects())
        if (area.intersects(ObjectPixels(r))) picked.push_back(r);
    doc_.Select(picked);
    update();
    return;
  }
  // A command is committed only if the drag really began; its name follows the kind of drag.
  if (dragBegun_)
    doc_.Commit(was == Drag::Move ? "Mover" : was == Drag::Resize ? "Redimensionar" : "Altura da secção");
  dragBegun_ = false;
  update();
}

// Without Ctrl the event is ignored so a scroll area can scroll. Each 120-unit notch multiplies
// the zoom by 1.25 (two notches: 1.5625); smaller deltas make 0 steps and do nothing.
void DesignerCanvas::wheelEvent(QWheelEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) return e->ignore();
  const int steps = e->angleDelta().y() / 120;
  if (steps != 0) SetZoom(zoom_ * std::pow(1.25, steps));
  e->accept();
}

void DesignerCanvas::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // One pixel at this zoom, or one grid step with Shift.
  const int32_t step = shift ? GridStep() : std::max<int32_t>(1, static_cast<int32_t>(std::lround(1 / Scale())));
  int32_t dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    // Delete and Escape act before the empty-selection check, leaving that case to the document.
    case Qt::Key_Delete: doc_.DeleteSelection(); return;
    case Qt::Key_Escape: doc_.Select({}); return;
    default: return QWidget::keyPressEvent(e);
  }
  if (doc_.Selection().empty()) return;
  // Ctrl with an arrow resizes the selection; an arrow alone moves it.
  if (ctrl) doc_.ResizeSelection(dx, dy, "Redimensionar");
  else doc_.MoveSelection(dx, dy, "Mover");
}

// Tab and Shift+Tab go through the objects, in their order on the paper,
// so the keyboard alone reaches each of them.
bool DesignerCanvas::focusNextPrevChild(bool next) {
  // Ordinary focus travel applies when the canvas has no focus or no objects; otherwise Tab stays
  // inside the canvas and wraps around from the end to the start.
  if (!hasFocus()) return QWidget::focusNextPrevChild(next);
  const auto all = doc_.AllObjects();
  if (all.empty()) return QWidget::focusNextPrevChild(next);
  const auto& sel = doc_.Selection();
  auto it = sel.empty() ? all.end() : std::find(all.begin(), all.end(), sel.back());
  // When nothing is selected or the last selected object is not found, Tab starts at the first
  // object and Shift+Tab at the last.
  if (it == all.end()) it = next ? all.begin() : all.end() - 1;
  else if (next) it = (it + 1 == all.end()) ? all.begin() : it + 1;
  else it = (it == all.begin()) ? all.end() - 1 : it - 1;
  doc_.Select({*it});
  if (sectionClicked) sectionClicked(it->Section());
  return true;
}

// Only the data panel's column drags are accepted.
void DesignerCanvas::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasFormat(kColumnMime)) e->acceptProposedAction();
}

// A column drag is accepted only while it is over a band.
void DesignerCanvas::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasFormat(kColumnMime) && SectionAt(e->position().toPoint())) e->acceptProposedAction();
  else e->ignore();
}

// The drop point is snapped to the grid and clamped at 0 in the band; what gets inserted is left
// to columnDropped.
void DesignerCanvas::dropEvent(QDropEvent* e) {
  int32_t x = 0, y = 0;
  const auto s = SectionAt(e->position().toPoint(), &x, &y);
  if (!s || !e->mimeData()->hasFormat(kColumnMime)) return e->ignore();
  const QStringList parts = QString::fromUtf8(e->mimeData()->data(kColumnMime)).split('\t');
  e->acceptProposedAction();
  if (columnDropped)
    columnDropped(*s, std::max(0, designer::SnapToGrid(x, GridStep())), std::max(0, designer::SnapToGrid(y, GridStep())),
                  parts.value(0), parts.value(1));
}

}  // namespace tarvonel::qt
