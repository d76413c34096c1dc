#include <time.h>

#include <cerrno>
#include <chrono>

#include "clock/clock.h"

namespace vpdiag {

namespace {

timespec ToTimespec(Clock::time_point t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

void SteadyClock::SleepUntil(time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC on Linux, so its time points are valid
    // absolute deadlines for clock_nanosleep.
    if (!spinOnly_) {
        const time_point wake = deadline - spinMargin_;
        if (Now() < wake) {
            const timespec ts = ToTimespec(wake);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
        }
    }
    while (Now() < deadline) {
    }
}

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace vpdiag
