// The report viewer on the console: showing a viewer window renders the
// first page of the shown report to a PNG file, prints its path and, when a
// desktop is there, opens it with the desktop's viewer. A modal window then
// offers page numbers and the viewer's print and export buttons as keys
// until the user closes it; without a terminal it closes at once. Only the
// pages asked for are rendered, into a folder of the window's own that is
// removed when the window closes, so no report data is left behind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/console/console.h"
#include "platform/viewer.h"

namespace tarvonel::console {

// The viewer's export button: `report` exported to the file `path` in
// `format` (a crexport format code); the report's own export settings are put
// back afterwards, whatever the export's outcome. `source` names the viewer in
// errors.
void ExportToDisk(CrReport& report, int16_t format, const std::string& path, const char* source);

// The pages of a loaded report: how many, and one as PNG bytes on demand.
struct PageImages {
  size_t count = 0;
  std::function<std::string(size_t page)> png;
};
using PageRenderer = std::function<PageImages(CrReport& report)>;
// Opens a file for the user to look at.
using FileOpener = std::function<void(const std::string& path)>;

class ConsoleViewerToolkit : public ViewerToolkit {
 public:
  // `folder`: under which each window makes its page folder; empty takes
  // the temporary folder. Empty `render` and `open` take
  // RuntimeRenderer() and DesktopOpener().
  explicit ConsoleViewerToolkit(Console& console, std::string folder = {}, PageRenderer render = {},
                                FileOpener open = {});
  ~ConsoleViewerToolkit() override;

  ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) override;

  // Also tells `announce` each page line ("Página n de N: path"), for a host
  // whose console output goes elsewhere than the user's standard output.
  void OnPageShown(std::function<void(const std::string& line)> announce);

  // The report runtime's own layout and rendering, at `dpi`. Reports of
  // other runtimes raise error 13.
  static PageRenderer RuntimeRenderer(int dpi = 110);
  // xdg-open, detached, when a display is present (DISPLAY or
  // WAYLAND_DISPLAY); otherwise nothing.
  static FileOpener DesktopOpener();

  struct Context;

 private:
  std::shared_ptr<Context> context_;
};

}  // namespace tarvonel::console
