/*
 * Runs work on a thread of its own and waits for it under a shared mutex. The state is held by a
 * shared_ptr so that it outlives a caller that gave up. Under the lock the worker marks itself
 * finished, and the caller, after a timeout, marks it abandoned, so exactly one side handles the
 * end: the caller joins, or the detached worker runs late.
 */
#include "core/deadline.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvonel {

namespace {
struct Shared {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
};
}  // namespace

bool FinishWithin(std::chrono::milliseconds limit, std::function<void()> work, std::function<void()> late) {
  auto shared = std::make_shared<Shared>();
  std::thread worker([shared, work = std::move(work), late = std::move(late)] {
    work();
    bool abandoned = false;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->finished = true;
      abandoned = shared->abandoned;
    }
    shared->done.notify_all();
    if (abandoned) late();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  const bool inTime = shared->done.wait_for(lock, limit, [&] { return shared->finished; });
  if (inTime) {
    lock.unlock();
    worker.join();
    return true;
  }
  shared->abandoned = true;
  lock.unlock();
  worker.detach();
  return false;
}

bool FinishWithinOrThrow(std::chrono::milliseconds limit, std::function<void()> work) {
  auto error = std::make_shared<std::exception_ptr>();
  const bool inTime = FinishWithin(
      limit,
      [error, work = std::move(work)] {
        try {
          work();
        } catch (...) {
          *error = std::current_exception();
        }
      },
      [] {});
  // The exception is read only after join, so the worker's write to it is visible. After a timeout
  // it may still be written, and it is then dropped.
  if (inTime && *error) std::rethrow_exception(*error);
  return inTime;
}

}  // namespace tarvonel
