// What both viewers show of a report: its pages, laid out by the report
// engine, and the export button's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/report_runtime.h"

namespace tarvonel::ui {

// The pages of a loaded report: how many, and one as PNG bytes on demand.
struct PageImages {
  size_t count = 0;
  std::function<std::string(size_t page)> png;
};
using PageRenderer = std::function<PageImages(CrReport& report)>;
// The report engine's own layout and rendering, at `dpi`. Reports of other
// runtimes raise error 13.
PageRenderer RuntimeRenderer(int dpi = 110);

// The viewer's export button: `report` exported to the file `path` in
// `format` (a crexport format code); the report's own export settings are put
// back afterwards, whatever the export's outcome. `source` names the viewer in
// errors.
void ExportToDisk(CrReport& report, int16_t format, const std::string& path, const char* source);

}  // namespace tarvonel::ui
