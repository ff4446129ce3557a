// The module side: the calls of cups_queues.cpp.
#include "backends/reportrt/cups_queues.h"
#include "core/modules.h"

namespace tarvonel::reportrt {
namespace {
const CupsModule kTable{&CupsQueues, &SubmitCupsJob, &CupsPaperMargins};
}  // namespace
}  // namespace tarvonel::reportrt

TARVONEL_MODULE(cups, tarvonel::reportrt::kTable)
