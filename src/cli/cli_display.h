// The command line's side of the Display interface: no screen, only the two
// timers the dialogue switches, run on the command line's event loop.
//
// Calls come from the loop's thread and from the link thread. Every switch is
// queued to the loop in the order it was made, so the link thread never waits
// and a switch made on the loop's thread cannot overtake one queued before it.
#pragma once

#include <functional>

#include "cli/event_loop.h"
#include "dialogue/display.h"

namespace vpdiag::cli {

class CliDisplay : public Display {
  public:
    // `tick` runs on the loop's thread when a timer fires.
    CliDisplay(EventLoop& loop, std::function<void(Timer)> tick);

    void SetText(Control, const std::string&) override {}
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void SetHint(Control, const std::string&) override {}
    void SwitchTimer(Timer t, bool on) override;
    void TickPort(const std::string&) override {}

    // On the loop's thread.
    void StopAll();

  private:
    void Apply(Timer t, bool on);
    LoopTimer& Of(Timer t) { return t == Timer::timer1 ? timer1_ : timer2_; }

    EventLoop& loop_;
    LoopTimer timer1_;  // the watchdog
    LoopTimer timer2_;  // the fault display
};

}  // namespace vpdiag::cli
