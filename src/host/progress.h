// The progress of a long run on standard error: one line, rewritten in
// place, once the run has taken longer than a moment, and only when standard
// error is a terminal (a pipe or a log file gets nothing).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "engine/runtime/runtime.h"

namespace tarvonel::host {

class ProgressLine {
 public:
  // `shown` false keeps it silent (--quiet, or no terminal). The clock
  // starts now; nothing is shown before `delay` has passed.
  ProgressLine(bool shown, std::chrono::steady_clock::duration delay);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Clear(); }

  // From the report runtime: rows read, pages or labels laid out, done.
  void Update(engine::RunStage stage, size_t count);
  // Removes the line (before other text goes to standard error, and at the end).
  void Clear();

  // Shown when standard error is a terminal and not --quiet, after the delay
  // of $TARVONEL_PROGRESS_DELAY seconds (default 1).
  static bool Wanted(bool quiet);
  static std::chrono::steady_clock::duration Delay();

 private:
  std::string Text() const;
  bool shown_;
  std::chrono::steady_clock::time_point start_, drawn_;
  std::chrono::steady_clock::duration delay_;
  engine::RunStage drawnStage_ = engine::RunStage::Done;
  size_t rows_ = 0, count_ = 0;
  bool haveRows_ = false, labels_ = false, visible_ = false;
  std::mutex mutex_;
};

}  // namespace tarvonel::host
