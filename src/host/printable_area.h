// A printer that cannot print up to the paper's edge cuts what a template
// draws there: after a job on such a CUPS queue, say so once, naming the
// object and the margin. The built-in PDF printer prints the whole page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/print/cups_queues.h"
#include "engine/template/template.h"

namespace tarvonel::host {

class HostPlatform;

// The object of `t` that reaches furthest into `margins` (mm) on its paper,
// with how far from the edge it prints; nothing when all is inside. Labels
// on a sheet are placed on every position; a report's objects are placed
// across the page, and those at the top of a page and at its bottom (the
// page header, or the details when there is none, and the page footer)
// down it.
struct OutsideObject {
  std::string object;  // its name, its column or its text
  std::string edge;    // "left", "right", "top" or "bottom"
  double distanceMm = 0;
  double marginMm = 0;
};
std::optional<OutsideObject> FirstOutside(const engine::Template& t, const engine::PaperMargins& margins);

// After the jobs the printers took from `firstJob` on: one warning on
// standard error for the first CUPS queue whose printable area `templatePath`
// leaves.
void WarnOutsidePrintableArea(HostPlatform& host, const std::string& templatePath, size_t firstJob);

}  // namespace tarvonel::host
