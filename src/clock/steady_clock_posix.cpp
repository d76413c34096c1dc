#include <time.h>

#include <cerrno>
#include <chrono>

#include "clock/sleep_to.h"

namespace vpdiag::detail {

void SleepTo(Clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC on Linux, so its time points are valid
    // absolute deadlines for clock_nanosleep; a signal's retry sleeps only
    // what is left.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    const timespec ts{static_cast<time_t>(ns / 1'000'000'000),
                      static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace vpdiag::detail
