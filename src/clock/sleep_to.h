// The platform's sleep to a deadline on the steady clock, for SteadyClock.
#pragma once

#include "clock/clock.h"

namespace vpdiag::detail {

// Sleeps until about `deadline`, as sharply as the system timer allows; may
// return a little early or late (SteadyClock spins the rest).
void SleepTo(Clock::time_point deadline);

}  // namespace vpdiag::detail
