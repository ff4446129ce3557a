// CUPS, as the printers need it: its queues and a job for one of them. The
// host's build opens these from the module tarvonel-cups.so, so libcups and
// what it brings are loaded only when the printers are listed or a job goes
// to a queue.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvonel::reportrt {

struct CupsQueue {
  std::string name;
  std::string model;  // "printer-make-and-model"; empty when CUPS does not tell
  std::string uri;    // "device-uri"
  bool isDefault = false;
};

// The queues (not their instances) in CUPS's order; none when CUPS cannot be
// reached.
std::vector<CupsQueue> CupsQueues();

// Sends the file `path` to `queue` as one job named `title`, with `options`
// (name, value); answers the job number, or 0 with CUPS's reason in `reason`.
int SubmitCupsJob(const std::string& queue, const std::string& path, const std::string& title,
                  const std::vector<std::pair<std::string, std::string>>& options, std::string& reason);

struct CupsModule {
  std::vector<CupsQueue> (*queues)();
  int (*submit)(const std::string& queue, const std::string& path, const std::string& title,
                const std::vector<std::pair<std::string, std::string>>& options, std::string& reason);
};

}  // namespace tarvonel::reportrt
