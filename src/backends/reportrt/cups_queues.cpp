/*
 * Calls libcups directly on the default server connection, both to list its destinations and to
 * submit a file as one print job.
 */
#include "backends/reportrt/cups_queues.h"

#include <cups/cups.h>

namespace tarvonel::reportrt {

std::vector<CupsQueue> CupsQueues() {
  std::vector<CupsQueue> out;
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    // Instances are skipped, so each queue appears once under its base name.
    if (dests[i].instance) continue;
    const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
    const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
    out.push_back({dests[i].name, model ? model : "", uri ? uri : "", dests[i].is_default != 0});
  }
  // The strings were already copied into each CupsQueue, so freeing the array leaves `out` intact.
  cupsFreeDests(n, dests);
  return out;
}

int SubmitCupsJob(const std::string& queue, const std::string& path, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& options, std::string& reason) {
  cups_option_t* list = nullptr;
  int n = 0;
  // cupsAddOption grows the list and returns the new count, which must be passed back in for the
  // next option.
  for (const auto& [name, value] : options) n = cupsAddOption(name.c_str(), value.c_str(), n, &list);
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(), title.c_str(), n, list);
  cupsFreeOptions(n, list);
  // A job number of 0 means failure, and the reason is read before any other CUPS call can replace
  // it.
  if (job == 0) reason = cupsLastErrorString();
  return job;
}

}  // namespace tarvonel::reportrt
