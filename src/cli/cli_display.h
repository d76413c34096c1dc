// The command line's side of the Display interface: no screen, only the two
// timers the dialogue switches, run on the command line's event loop.
//
// Calls come from the loop's thread and from the link thread. Every switch is
// queued to the loop in the order it was made, so the link thread never waits
// and a switch made on the loop's thread cannot overtake one queued before it.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "dialogue/display.h"

namespace vpdiag::cli {

class CliDisplay : public QObject, public Display {
    Q_OBJECT
  public:
    // `tick` runs on the loop's thread when a timer fires; `stopped` when a
    // switch turned a running timer off.
    CliDisplay(std::function<void(Timer)> tick, std::function<void(Timer)> stopped,
               QObject* parent = nullptr);

    void SetText(Control, const std::string&) override {}
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void SetHint(Control, const std::string&) override {}
    void SwitchTimer(Timer t, bool on) override;
    void TickPort(const std::string&) override {}

    // On the loop's thread.
    bool Running(Timer t) const;
    void StopAll();

  private:
    void Apply(Timer t, bool on);
    QTimer& Of(Timer t) { return t == Timer::timer1 ? timer1_ : timer2_; }
    const QTimer& Of(Timer t) const { return t == Timer::timer1 ? timer1_ : timer2_; }

    std::function<void(Timer)> tick_;
    std::function<void(Timer)> stopped_;
    QTimer timer1_;  // the watchdog, 1000 ms
    QTimer timer2_;  // the fault display, 50 ms
};

}  // namespace vpdiag::cli
