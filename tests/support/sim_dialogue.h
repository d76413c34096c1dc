// The session against the simulated unit on virtual time: the unit runs on
// its own thread behind the demo's in-process line (through an adapter
// profile), and the test's thread is the window's and the link's at once. It
// raises the receive events and ticks the watchdog itself; the time moves
// only while both wait, so a wake-up or a second of silence costs no real
// time.
//
// The port's own thread raises receive events while the window's thread
// waits (in the wake-up, in the port's opening). Here the session's clock
// does that: a wait outside a receive event hands every byte that comes
// meanwhile to a receive event of its own, as that thread would.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "clock/lockstep_clock.h"
#include "session/session.h"
#include "sim/adapter_profile.h"
#include "sim/demo_transport.h"
#include "sim/scenario.h"
#include "sim/unit_log.h"
#include "support/recording_display.h"

namespace vpdiag::testing {

class SimDialogue {
  public:
    struct Options {
        Display* display = nullptr;  // none: `ui`
        Session::Options session;
        bool breaksTravel = true;  // false: a pseudo-terminal's line
    };

    explicit SimDialogue(const vpsim::AdapterProfile& adapter,
                         vpsim::Scenario scenario = vpsim::DemoScenario())
        : SimDialogue(adapter, std::move(scenario), Options()) {}
    SimDialogue(const vpsim::AdapterProfile& adapter, vpsim::Scenario scenario, Options options)
        : adapter_(adapter), scenario_(std::move(scenario)), breaksTravel_(options.breaksTravel) {
        options.session.eventThread = false;
        session = std::make_unique<Session>(options.display ? *options.display : ui, pumping_,
                                            Factory(), options.session);
    }
    ~SimDialogue() { session.reset(); }  // the unit stops while this thread still takes part

    // Runs the receive events and the watchdog's ticks (while timer1 is on)
    // until `done` holds or `limit` of virtual time has passed; false then.
    bool RunUntil(const std::function<bool()>& done,
                  Clock::duration limit = std::chrono::seconds(30)) {
        const auto until = clock.Now() + limit;
        while (!done()) {
            if (clock.Now() >= until) return false;
            Step();
        }
        return true;
    }
    // Runs for `d` of virtual time.
    void RunFor(Clock::duration d) {
        const auto until = clock.Now() + d;
        while (clock.Now() < until) Step();
    }
    // A watchdog tick when one is due, one receive event if bytes wait, else
    // a millisecond passes.
    void Step() {
        if (timer1On() && clock.Now() >= nextTick_) {
            nextTick_ = clock.Now() + Session::kWatchdogInterval;
            ++ticks_;
            if (session->WatchdogTick()) {
                if (restartOnStall && ticks_ == 1) {
                    // As the command line does: the first tick after a start
                    // compares the counter with 0, which is also the counter
                    // of the unit's first block, coming in. Watch on.
                    ui.SwitchTimer(Timer::timer1, true);
                    return;
                }
                ++stalls_;
                if (restartOnStall) StartCommunication();
                return;
            }
        }
        if (!ReceiveOne())
            clock.WaitUntil(clock.Now() + std::chrono::milliseconds(1), [&] { return Waiting(); });
    }
    // "Start communication" as the window does it, the watchdog's first tick
    // a second after it returns.
    void StartCommunication() {
        session->StartCommunication();
        nextTick_ = clock.Now() + Session::kWatchdogInterval;
        ticks_ = 0;
    }
    bool Stalled() const { return stalls_ > 0; }
    int Stalls() const { return stalls_; }

    // The watchdog as the display of this session has it.
    std::function<bool()> timer1On = [this] { return ui.TimerOn(Timer::timer1); };
    // Press "Start communication" again whenever the watchdog finds the
    // dialogue stalled, as the command line does until its time-out.
    bool restartOnStall = false;

    LockstepClock clock;
    LockstepClock::Participant self{clock};
    RecordingDisplay ui;
    std::shared_ptr<vpsim::UnitLog> log = std::make_shared<vpsim::UnitLog>();
    std::unique_ptr<Session> session;
    // The unit's line before the port opens, for a unit that was running
    // before the tester came (see Plug).
    std::unique_ptr<Transport> plugged;

    // Puts the unit on the line now; the port, when it opens, finds it
    // running since.
    void Plug() { plugged = Open(); }

  private:
    class PumpingClock final : public Clock {
      public:
        explicit PumpingClock(SimDialogue& d) : d_(d) {}
        time_point Now() override { return d_.clock.Now(); }
        void SleepUntil(time_point deadline) override {
            if (d_.inEvent_ || !d_.session) return d_.clock.SleepUntil(deadline);
            while (d_.clock.Now() < deadline) {
                if (d_.ReceiveOne()) continue;
                d_.clock.WaitUntil(
                    std::min(deadline, d_.clock.Now() + std::chrono::milliseconds(1)),
                    [&] { return d_.Waiting(); });
            }
        }

      private:
        SimDialogue& d_;
    };

    bool Waiting() {
        ComPort& port = session->Port();
        return port.Connected() && !inEvent_ && port.BytesWaiting() > 0;
    }
    bool ReceiveOne() {
        if (!Waiting()) return false;
        inEvent_ = true;
        session->ReceiveEvent(session->Port().BytesWaiting());
        inEvent_ = false;
        return true;
    }

    std::unique_ptr<Transport> Open() {
        DemoOptions o;
        o.adapter = &adapter_;
        o.clock = &clock;
        o.breaksTravel = breaksTravel_;
        return OpenDemoTransport(scenario_, log, o);
    }
    TransportFactory Factory() {
        return [this](const std::string&, Clock&) {
            if (plugged) return std::move(plugged);
            return Open();
        };
    }

    const vpsim::AdapterProfile& adapter_;
    const vpsim::Scenario scenario_;
    const bool breaksTravel_;
    PumpingClock pumping_{*this};
    bool inEvent_ = false;
    Clock::time_point nextTick_{};
    int stalls_ = 0;
    int ticks_ = 0;  // since the last start
};

}  // namespace vpdiag::testing
