// The designer's live preview: the template as it stands, laid out by the
// report runtime with the company's data and painted by the runtime's own
// painter, refreshed a moment after the last change so that typing never
// waits for it. The engine's faults are listed under the page; one that names
// a line of the template points at the object written there, and a click on
// it selects that object.
//
// Parts by object name: "imagemPrevia" the page, "paginaPrevia" the page
// number, "estadoPrevia" what is shown, "errosPrevia" the faults.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/layout/layout.h"
#include "ui/designer/document.h"

class QLabel;
class QListWidget;
class QSpinBox;

namespace tarvonel::qt {

// Lays a template out as it would print; raises the engine's error.
using PreviewLayout = std::function<engine::Document(std::shared_ptr<const engine::Template>)>;

class DesignerPreview : public QWidget {
 public:
  DesignerPreview(designer::DesignDocument& doc, PreviewLayout layOut, QWidget* parent);

  // A change: the preview follows once changes pause.
  void Schedule();
  // Lays out and paints now, unless the template is the one shown.
  void RefreshNow();
  // The page shown, as painted; null before the first layout.
  const QImage& PageImage() const { return image_; }
  // The layout shown; null when the last one failed.
  const engine::Document* Shown() const { return shown_.get(); }
  // How many layouts were made: a test waits for the next.
  int Layouts() const { return layouts_; }

  // The object a fault's message points at in `t` (the template as the
  // loader read it from the designer's text), if any.
  static std::optional<designer::ObjectRef> ObjectAtFault(const engine::Template& t, const std::string& message);

  // Called with the object of a fault clicked.
  std::function<void(designer::ObjectRef)> select;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Paint();
  void Fault(const std::string& message, const engine::Template* t);

  designer::DesignDocument& doc_;
  PreviewLayout layOut_;
  QTimer timer_;
  QLabel* page_ = nullptr;
  QLabel* status_ = nullptr;
  QSpinBox* pageNumber_ = nullptr;
  QListWidget* faults_ = nullptr;
  std::string text_;  // the template text last laid out
  bool laidOut_ = false;
  std::shared_ptr<const engine::Document> shown_;
  QImage image_;
  int layouts_ = 0;
};

}  // namespace tarvonel::qt
