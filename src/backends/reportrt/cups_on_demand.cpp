// CUPS for the host: the calls live in the module tarvonel-cups.so. Without
// the module there are no queues (the built-in printer still prints), and a
// job for a queue raises error 429 naming the module.
#include "backends/reportrt/cups_queues.h"
#include "core/modules.h"

namespace tarvonel::reportrt {

std::vector<CupsQueue> CupsQueues() {
  try {
    return LoadModule<CupsModule>("cups").queues();
  } catch (const ModuleError&) {
    return {};
  }
}

int SubmitCupsJob(const std::string& queue, const std::string& path, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& options, std::string& reason) {
  return LoadModule<CupsModule>("cups").submit(queue, path, title, options, reason);
}

}  // namespace tarvonel::reportrt
