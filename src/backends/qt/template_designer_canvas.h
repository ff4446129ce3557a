// The designer's canvas: the paper at its size with its margins (for a label
// sheet the whole sheet, its other labels greyed), the sections as bands one
// under another with their heights dragged at their lower edge, the objects,
// rulers and a grid in the chosen unit, guides while an edge is held by
// another's. Mouse: pick, Shift to add, a rubber band, drag to move, the
// corner handle to resize; Ctrl+wheel zooms. Keys: arrows move (Shift: a
// grid step), Ctrl+arrows resize, Tab goes to the next object, Delete.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/designer/document.h"

namespace tarvonel::qt {

class DesignerCanvas : public QWidget {
 public:
  DesignerCanvas(designer::DesignDocument& doc, QWidget* parent);

  void SetUnit(designer::Unit unit);
  designer::Unit Unit() const { return unit_; }
  // Grid step in twips: 1 mm, 0.25 cm or 1/8 in by the unit.
  int32_t GridStep() const;
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // Zoom so the page's width or whole page fits `viewport`.
  void FitWidth(QSize viewport);
  void FitPage(QSize viewport);

  // Where a point of section `s` (twips from its top-left corner) is drawn.
  QPoint PixelOf(designer::SectionRef s, int32_t x, int32_t y) const;
  // The section under a pixel and the point in it, in twips.
  std::optional<designer::SectionRef> SectionAt(QPoint pixel, int32_t* x = nullptr, int32_t* y = nullptr) const;
  // The section's lower edge, where its height is dragged.
  QRect BandEdge(designer::SectionRef s) const;
  void Relayout();

  std::function<void(designer::SectionRef)> sectionClicked;
  // A column ("Tabela.Coluna" of type) dropped on a section at a point.
  std::function<void(designer::SectionRef, int32_t x, int32_t y, const QString& column, const QString& type)> columnDropped;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  enum class Drag { None, Move, Resize, Band, Rubber };
  struct Layout {
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t originX = 0, originY = 0;   // of the first section, on the paper
    int32_t contentWidth = 0;
    std::vector<designer::SectionRef> sections;
    std::vector<int32_t> tops;          // of each section, on the paper
    std::vector<QRect> greyCells;       // the sheet's other labels, in twips
    std::optional<QRect> cell;          // the label being designed
  };
  double Scale() const;               // pixels a twip
  int Px(double twips) const;
  QPoint PaperPixel(int32_t x, int32_t y) const;
  int32_t SectionTop(designer::SectionRef s) const;
  std::optional<designer::ObjectRef> ObjectAt(QPoint pixel) const;
  QRect ObjectPixels(designer::ObjectRef r) const;
  QRect HandlePixels(designer::ObjectRef r) const;
  void DrawObject(QPainter& p, const engine::ReportObject& o, const QRect& box) const;
  void DrawRulers(QPainter& p) const;

  designer::DesignDocument& doc_;
  designer::Unit unit_ = designer::Unit::Millimetre;
  double zoom_ = 1.0;
  Layout layout_;
  Drag drag_ = Drag::None;
  QPoint pressed_;
  bool dragBegun_ = false;
  designer::ObjectRef dragObject_;
  designer::SectionRef dragSection_;
  std::vector<designer::Rect> dragStart_;  // of the selection, as it was
  int32_t bandStart_ = 0;
  QRect rubber_;
  std::vector<designer::Guide> guides_;
  designer::SectionRef guideSection_;
};

}  // namespace tarvonel::qt
