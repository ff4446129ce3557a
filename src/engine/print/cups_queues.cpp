/*
 * Lists queues, submits a file as a job and looks up a paper size's margins by calling libcups
 * directly, each call on the default server connection. Listing and margin look-up each fetch the
 * whole destination list and free it before returning, so nothing is kept between calls.
 */
#include "engine/print/cups_queues.h"

#include <cups/cups.h>

#include <cmath>

namespace tarvonel::engine {

std::vector<CupsQueue> CupsQueues() {
  std::vector<CupsQueue> out;
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    // A non-null instance marks a saved variant of a queue (name/instance), so only the plain
    // queues are listed.
    if (dests[i].instance) continue;
    const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
    const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
    // Options the scheduler does not report become empty text rather than null pointers.
    out.push_back({dests[i].name, model ? model : "", uri ? uri : "", dests[i].is_default != 0});
  }
  cupsFreeDests(n, dests);
  return out;
}

int SubmitCupsJob(const std::string& queue, const std::string& path, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& options, std::string& reason) {
  cups_option_t* list = nullptr;
  int n = 0;
  for (const auto& [name, value] : options) n = cupsAddOption(name.c_str(), value.c_str(), n, &list);
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(), n, list);
  cupsFreeOptions(n, list);
  // Job number 0 is the failure answer; the reason is read at once, before another CUPS call can
  // overwrite the last error.
  if (job == 0) reason = cupsLastErrorString();
  return job;
}

bool CupsPaperMargins(const std::string& queue, double widthMm, double heightMm, PaperMargins& out) {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // A null instance matches the queue itself, not one of its instances; an unknown queue leaves
  // dest null and the answer false.
  cups_dest_t* dest = cupsGetDest(queue.c_str(), nullptr, n, dests);
  bool found = false;
  if (dest != nullptr) {
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      // Sizes and margins in hundredths of a millimetre.
      cups_size_t size{};
      // Millimetres become hundredths with rounding, e.g. 210 mm gives 21000.
      if (cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest, info, static_cast<int>(std::lround(widthMm * 100)),
                                 static_cast<int>(std::lround(heightMm * 100)), CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        // Back to millimetres, e.g. a left edge of 423 becomes 4.23.
        out = {size.left / 100.0, size.right / 100.0, size.top / 100.0, size.bottom / 100.0};
        found = true;
      }
      cupsFreeDestInfo(info);
    }
  }
  cupsFreeDests(n, dests);
  return found;
}

}  // namespace tarvonel::engine
