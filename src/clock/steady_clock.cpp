#include "clock/clock.h"
#include "clock/sleep_to.h"

namespace vpdiag {

void SteadyClock::SleepUntil(time_point deadline) {
    if (!spinOnly_) {
        const time_point wake = deadline - spinMargin_;
        if (Now() < wake) detail::SleepTo(wake);
    }
    while (Now() < deadline) {
    }
}

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace vpdiag
