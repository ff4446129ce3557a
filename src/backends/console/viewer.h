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
#include "ui/viewer_pages.h"

namespace tarvonel::console {

using ui::PageImages;
using ui::PageRenderer;

// Opens a file for the user to look at.
using FileOpener = std::function<void(const std::string& path)>;

class ConsoleViewerToolkit : public ViewerToolkit {
 public:
  // `folder`: under which each window makes its page folder; empty takes
  // the temporary folder. Empty `render` and `open` take
  // ui::RuntimeRenderer() and DesktopOpener().
  explicit ConsoleViewerToolkit(Console& console, std::string folder = {}, PageRenderer render = {},
                                FileOpener open = {});
  ~ConsoleViewerToolkit() override;

  ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) override;

  // Also tells `announce` each page line ("Página n de N: path"), for a host
  // whose console output goes elsewhere than the user's standard output.
  void OnPageShown(std::function<void(const std::string& line)> announce);

  // xdg-open, detached, when a display is present (DISPLAY or
  // WAYLAND_DISPLAY); otherwise nothing.
  static FileOpener DesktopOpener();

  struct Context;

 private:
  std::shared_ptr<Context> context_;
};

}  // namespace tarvonel::console
