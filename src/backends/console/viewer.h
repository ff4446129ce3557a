// The report viewer on the console: showing a viewer window renders the
// shown report's pages to PNG files, prints their paths and, when a desktop
// is there, opens the first page with the desktop's viewer. A modal window
// then offers the viewer's print and export buttons as keys until the user
// closes it; without a terminal it closes at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/console/console.h"
#include "platform/viewer.h"

namespace tarvonel::console {

// The pages of a report as PNG images, in order.
using PageRenderer = std::function<std::vector<std::string>(CrReport& report)>;
// Opens a file for the user to look at.
using FileOpener = std::function<void(const std::string& path)>;

class ConsoleViewerToolkit : public ViewerToolkit {
 public:
  // `folder`: where page images are written; empty makes a new folder under
  // the temporary folder on first use. Empty `render` and `open` take
  // RuntimeRenderer() and DesktopOpener().
  explicit ConsoleViewerToolkit(Console& console, std::string folder = {}, PageRenderer render = {},
                                FileOpener open = {});
  ~ConsoleViewerToolkit() override;

  ViewerWindowPtr CreateViewerWindow(const ViewerFormDesign& design) override;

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
