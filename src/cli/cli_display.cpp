#include "cli/cli_display.h"

namespace vpdiag::cli {

CliDisplay::CliDisplay(std::function<void(Timer)> tick, std::function<void(Timer)> stopped,
                       QObject* parent)
    : QObject(parent), tick_(std::move(tick)), stopped_(std::move(stopped)) {
    // The window's intervals; precise timers, since the watchdog compares the
    // block counter once a second against a unit that sends a block every
    // few tens of milliseconds.
    timer1_.setInterval(1000);
    timer2_.setInterval(50);
    for (QTimer* t : {&timer1_, &timer2_}) t->setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] { tick_(Timer::timer1); });
    connect(&timer2_, &QTimer::timeout, this, [this] { tick_(Timer::Timer2); });
}

void CliDisplay::SwitchTimer(Timer t, bool on) {
    QMetaObject::invokeMethod(
        this, [this, t, on] { Apply(t, on); }, Qt::QueuedConnection);
}

void CliDisplay::Apply(Timer t, bool on) {
    QTimer& timer = Of(t);
    if (on) {
        // Switching on a running timer changes nothing.
        if (!timer.isActive()) timer.start();
        return;
    }
    const bool was = timer.isActive();
    timer.stop();
    if (was && stopped_) stopped_(t);
}

bool CliDisplay::Running(Timer t) const { return Of(t).isActive(); }

void CliDisplay::StopAll() {
    timer1_.stop();
    timer2_.stop();
}

}  // namespace vpdiag::cli
