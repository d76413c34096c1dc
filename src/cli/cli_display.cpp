#include "cli/cli_display.h"

#include "session/session.h"

namespace vpdiag::cli {

CliDisplay::CliDisplay(EventLoop& loop, std::function<void(Timer)> tick)
    : loop_(loop),
      timer1_(loop, [tick] { tick(Timer::timer1); }),
      timer2_(loop, [tick] { tick(Timer::Timer2); }) {}

void CliDisplay::SwitchTimer(Timer t, bool on) {
    loop_.Post([this, t, on] { Apply(t, on); });
}

void CliDisplay::Apply(Timer t, bool on) {
    LoopTimer& timer = Of(t);
    if (!on) {
        timer.Stop();
        return;
    }
    // Switching on a running timer changes nothing.
    if (timer.Active()) return;
    // The window's intervals: the watchdog compares the block counter once
    // a second; the fault display shows the hints once after the answer.
    if (t == Timer::timer1) {
        timer.Start(Session::kWatchdogInterval);
    } else {
        timer.Start(Session::kFaultDisplayDelay);
    }
}

void CliDisplay::StopAll() {
    timer1_.Stop();
    timer2_.Stop();
}

}  // namespace vpdiag::cli
