#include "clock/clock.h"
#include "clock/sleep_to.h"

#include <algorithm>

namespace vpdiag {

void SteadyClock::SleepUntil(time_point deadline) {
    if (!spinOnly_) {
        const time_point wake = deadline - SpinMargin();
        if (Now() < wake) {
            detail::SleepTo(wake);
            margin_.store(NextSpinMargin(SpinMargin(), Now() - wake, maxMargin_).count(),
                          std::memory_order_relaxed);
        }
    }
    while (Now() < deadline) {
    }
}

Clock::duration SteadyClock::NextSpinMargin(duration margin, duration late, duration maxMargin) {
    const duration floor = std::min<duration>(kMinSpinMargin, maxMargin);
    const duration wanted = std::clamp<duration>(late + late / 2, floor, maxMargin);
    // Up at once: the next sleep must not wake past its deadline. Down by a
    // sixty-fourth of the difference per sleep: a quiet spell of a few
    // hundred waits, not one lucky wake, narrows it.
    return wanted >= margin ? wanted : margin - (margin - wanted) / 64;
}

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace vpdiag
