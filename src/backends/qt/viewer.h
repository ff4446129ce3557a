// The report viewer as Qt widgets: a toolbar (first, previous, page number
// with "Página n de N", next, last, zoom, print, export) over the page,
// painted on demand by the report runtime's own painter, so only the page
// in sight is ever drawn and no page images are kept.
//
// Zoom: whole page (1), page width (2) or 25 to 400 per cent; Ctrl+wheel and
// the + and - keys step it. Page Up/Down, Home and End turn the pages. A
// report without pages shows "O relatório não tem páginas" and
// "Página 0 de 0", with navigation off.
//
// The layout runs from the event loop in one piece, but it processes pending
// events every so often (at most every few hundredths of a second), so the
// application's windows stay alive while a long report is laid out. A window
// closed meanwhile abandons the layout; a new ViewReport restarts it.
#pragma once

#include <functional>
#include <memory>

#include "platform/viewer.h"

namespace tarvonel {
class ClassFactory;
}

namespace tarvonel::engine {
struct Document;
}

namespace tarvonel::qt {

class QtViewerToolkit : public ViewerToolkit {
 public:
  // Lays a report out into pages, telling `progress` how it goes; empty
  // takes the runtime's own layout.
  using Progress = std::function<void(size_t pages)>;
  using Layout = std::function<std::shared_ptr<const engine::Document>(CrReport& report, const Progress& progress)>;

  // `factory` makes the save dialog of the export button by its class name.
  explicit QtViewerToolkit(ClassFactory* factory, Layout layout = {});
  ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) override;

  // Runs with each window just before it is first shown (opening) and when
  // it closes (to restore and remember its place).
  using PlacementHook = std::function<void(Form& window, bool opening)>;
  void OnPlacement(PlacementHook hook) { placement_ = std::move(hook); }

  // The zoom the user chose last: `recall` gives it (0 for none) in place of
  // the first zoom the program sets on a viewer; `remember` keeps a choice.
  struct ZoomMemory {
    std::function<int16_t()> recall;
    std::function<void(int16_t)> remember;
  };
  void RememberZoom(ZoomMemory memory) { zoom_ = std::move(memory); }

 private:
  PlacementHook placement_;
  ZoomMemory zoom_;
  ClassFactory* factory_;
  Layout layout_;
};

}  // namespace tarvonel::qt
