// A call into a library that may wait longer than it was told (an ODBC
// driver that ignores its login time-out against a server that accepts and
// never answers) run against a deadline of our own.
#pragma once

#include <chrono>
#include <functional>

namespace tarvonel {

// Runs `work` on a thread of its own and waits up to `limit` for it. True
// when it finished in time. When it did not, the thread is left to finish
// alone and then runs `late`, which releases what `work` used; whatever
// `work` and `late` capture must therefore be owned by them.
bool FinishWithin(std::chrono::milliseconds limit, std::function<void()> work, std::function<void()> late);

// FinishWithin for work that may throw: what it threw in time is thrown
// here; after the limit, whatever it throws is dropped with its thread.
bool FinishWithinOrThrow(std::chrono::milliseconds limit, std::function<void()> work);

}  // namespace tarvonel
