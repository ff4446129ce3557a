// The local date and time; a fixed clock in tests.
#pragma once

#include "core/date.h"

namespace tarvonel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Now() = 0;
};

// The machine's local time.
class SystemClock : public Clock {
 public:
  Date Now() override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(Date now) : now_(now) {}
  Date Now() override { return now_; }
  void Set(Date now) { now_ = now; }

 private:
  Date now_;
};

}  // namespace tarvonel
