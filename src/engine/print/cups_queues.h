// CUPS, as the printers need it: its queues and a job for one of them. The
// host's build opens these from the module tarvonel-cups.so, so libcups and
// what it brings are loaded only when the printers are listed or a job goes
// to a queue.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvonel::engine {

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

// The edges of a sheet a queue cannot print on, in millimetres.
struct PaperMargins {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// The margins `queue` reports for paper of `widthMm` x `heightMm` (portrait),
// from its media database (the PPD's imageable area or the printer's own);
// false when CUPS does not tell.
bool CupsPaperMargins(const std::string& queue, double widthMm, double heightMm, PaperMargins& out);

struct CupsModule {
  std::vector<CupsQueue> (*queues)();
  int (*submit)(const std::string& queue, const std::string& path, const std::string& title,
                const std::vector<std::pair<std::string, std::string>>& options, std::string& reason);
  bool (*margins)(const std::string& queue, double widthMm, double heightMm, PaperMargins& out);
};

}  // namespace tarvonel::engine
