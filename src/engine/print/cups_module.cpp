// The module side: the calls of cups_queues.cpp.
#include "engine/print/cups_queues.h"
#include "core/modules.h"

namespace tarvonel::engine {
namespace {
const CupsModule kTable{&CupsQueues, &SubmitCupsJob, &CupsPaperMargins};
}  // namespace
}  // namespace tarvonel::engine

TARVONEL_MODULE(cups, tarvonel::engine::kTable)
