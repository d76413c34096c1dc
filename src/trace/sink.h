// The producer side of the trace, as the link holds it: stamps each record
// with the time and appends it to the ring. Costs one clock read and one
// compare-and-swap; never blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "trace/record.h"
#include "trace/ring.h"

namespace vpdiag::trace {

class Sink {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // The clock the link runs on; steady_clock::now when empty. Times are
    // counted from the construction of the sink.
    using NowFn = std::function<TimePoint()>;

    explicit Sink(Ring& ring, NowFn now = {});

    void Add(Kind kind, Role role = Role::kNone, std::uint8_t byte = 0, std::uint8_t expected = 0,
             std::uint16_t flags = 0) noexcept;
    // A record with its time already set.
    void Add(const Record& r) noexcept { ring_.Push(r); }
    // Microseconds since the sink was made, on its clock.
    std::int64_t NowUs() const;
    TimePoint Origin() const { return origin_; }

  private:
    Ring& ring_;
    NowFn now_;
    TimePoint origin_;
};

}  // namespace vpdiag::trace
