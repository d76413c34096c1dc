// The one clock of the link: every wait and every reading of the time goes
// through it, so that the tool keeps millisecond waits without burning a core
// and the tests and the fuzzer run on virtual time.
#pragma once

#include <atomic>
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
//
// How far short of the deadline the sleep ends follows how late the sleeps
// actually wake: half as much again as the latest lateness, at once when it
// grows, slowly when it shrinks, between kMinSpinMargin and the margin given.
// On an idle machine with minimal timer slack a sleep overshoots by about
// 40 us at p50 and 90 us at p99: the spin then lasts about 100 us, not the
// full margin, which is most of what a link thread's waits cost.
class SteadyClock final : public Clock {
  public:
    // The largest margin, and the first.
    static constexpr std::chrono::microseconds kDefaultSpinMargin{200};
    static constexpr std::chrono::microseconds kMinSpinMargin{30};

    explicit SteadyClock(bool spinOnly = false, duration spinMargin = kDefaultSpinMargin)
        : spinOnly_(spinOnly), maxMargin_(spinMargin), margin_(spinMargin.count()) {}

    time_point Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(time_point deadline) override;

    // A machine whose timers turn out too coarse can go back to spinning
    // through the whole wait.
    void SetSpinOnly(bool spinOnly) { spinOnly_ = spinOnly; }
    bool SpinOnly() const { return spinOnly_; }
    // The margin the next sleep keeps.
    duration SpinMargin() const { return duration(margin_.load(std::memory_order_relaxed)); }
    // The margin after a sleep that woke `late` after the time it was asked
    // for, from `margin`, with `maxMargin` the largest.
    static duration NextSpinMargin(duration margin, duration late, duration maxMargin);

  private:
    std::atomic<bool> spinOnly_;
    const duration maxMargin_;
    // Shared by every thread that waits on this clock: a relaxed estimate.
    std::atomic<duration::rep> margin_;
};

// The clock of the process: a SteadyClock shared by everything that has no
// clock of its own to use.
Clock& SystemClock();

}  // namespace vpdiag
