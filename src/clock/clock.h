// The one clock of the link: every wait and every reading of the time goes
// through it, so that the tool keeps millisecond waits without burning a core
// and the tests and the fuzzer run on virtual time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vpdiag {

class Clock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    // The time now; monotonic.
    virtual time_point Now() = 0;
    // Returns at the first reading at or past `deadline`; at once (after one
    // reading) when it has already passed.
    virtual void SleepUntil(time_point deadline) = 0;

    // Waits at least `ms` whole milliseconds from the first reading, and ends
    // at the first reading past that; WaitMs(0) takes one reading.
    void WaitMs(std::uint16_t ms) {
        const time_point t0 = Now();
        if (ms > 0) SleepUntil(t0 + std::chrono::milliseconds(ms));
    }
};

// The tool's clock, on the monotonic system clock. A wait sleeps to an
// absolute deadline short of the end and spins through the rest, so that it
// ends within microseconds of the deadline yet costs almost no processor
// time. The calling thread's timer slack should be set to its minimum (see
// SetMinimalTimerSlack in port/realtime.h) for the sleep to be that sharp.
class SteadyClock final : public Clock {
  public:
    // How far before the deadline the sleep ends. The sleep of a thread with
    // minimal timer slack overshoots by about 40 us at p50 and 90 us at p99 on
    // an idle machine: 200 us leaves room for the tail.
    static constexpr std::chrono::microseconds kDefaultSpinMargin{200};

    explicit SteadyClock(bool spinOnly = false, duration spinMargin = kDefaultSpinMargin)
        : spinOnly_(spinOnly), spinMargin_(spinMargin) {}

    time_point Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(time_point deadline) override;

    // A machine whose timers turn out too coarse can go back to spinning
    // through the whole wait.
    void SetSpinOnly(bool spinOnly) { spinOnly_ = spinOnly; }
    bool SpinOnly() const { return spinOnly_; }

  private:
    bool spinOnly_;
    duration spinMargin_;
};

// The clock of the process: a SteadyClock shared by everything that has no
// clock of its own to use.
Clock& SystemClock();

}  // namespace vpdiag
