// The in-process K-line between a tester and the simulated unit, and the unit
// running behind it on its own thread.
//
// The tester's end is a non-blocking pipe: its read end polls readable while
// bytes wait, answers FIONREAD, and never blocks. What the tester writes comes
// back to it at once (the one-wire echo, unless turned off) and goes to the
// unit; its breaks reach the unit as edges with their times. While the tester
// holds a break the line is low and the unit's bytes are lost.
//
// An adapter profile other than the ideal one stands between the line and
// the tester (adapter_profile.h): it holds bytes back, shapes or drops the
// breaks, reads a break back, or has no power.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "clock/lockstep_clock.h"
#include "sim/adapter_profile.h"
#include "sim/control_unit.h"
#include "sim/scenario.h"
#include "sim/unit_line.h"
#include "sim/unit_log.h"

namespace vpsim {

class SimLine : public UnitLine {
  public:
    // Throws std::system_error when the pipe cannot be made. Without `clock`
    // the line keeps real time.
    // Without `breaksTravel` the line is a pseudo-terminal's: the tester's
    // breaks go nowhere and the unit offers its synchronisation by itself.
    explicit SimLine(bool echo = true, vpdiag::LockstepClock* clock = nullptr,
                     const AdapterProfile& adapter = IdealAdapter(), bool breaksTravel = true);
    ~SimLine() override;
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // --- the tester's end; errors throw std::system_error with errno ---
    int TesterRxFd() const { return rd_; }
    std::size_t TesterBytesWaiting();
    std::size_t TesterRead(std::uint8_t* buf, std::size_t n);  // never waits; 0 when none
    void TesterWrite(const std::uint8_t* buf, std::size_t n);
    void TesterPurgeInput();
    void TesterBreak(bool on);
    // Hands the tester the bytes the adapter holds that are due by now.
    void TesterDeliverDue();
    // When the adapter hands on the next byte it holds; none when it holds none.
    std::optional<Clock::time_point> TesterNextArrival() const;

    // Every byte that went to the tester, with the time it did (the most recent
    // kHistory bytes): the unit's bytes and the echoes of the tester's own.
    struct Sent {
        std::uint8_t byte;
        bool echo;
        Clock::time_point at;
    };
    static constexpr std::size_t kHistory = 4096;
    std::vector<Sent> SentToTester() const;
    // The tester's bytes with the time each was written, likewise.
    std::vector<Sent> WrittenByTester() const;

    // --- the unit's end ---
    LineEvent Next(Clock::time_point deadline, std::stop_token st) override;
    void Idle(Clock::time_point deadline, std::stop_token st) override;
    void Put(std::uint8_t b) override;
    bool SeesBreaks() const override { return breaksTravel_; }

  private:
    void ToTester(std::uint8_t b, bool echo, Clock::time_point at);  // holds mutex_
    void PipeLocked(std::uint8_t b);                                 // holds mutex_
    void DeliverDueLocked();                                         // holds mutex_
    Clock::time_point Now() const { return clock_ ? clock_->Now() : Clock::now(); }
    // The next event for the unit, if one is queued or a stop asked (holds mutex_).
    bool TakeLocked(LineEvent& ev, const std::stop_token& st);

    const bool echo_;
    vpdiag::LockstepClock* const clock_;
    const bool ideal_;
    const bool breaksTravel_;
    AdapterSide adapter_;           // guarded by mutex_
    Clock::time_point lowUntil_{};  // a break of fixed length holds the line; guarded by mutex_
    int rd_ = -1;
    int wr_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable_any arrived_;
    std::deque<LineEvent> toUnit_;
    std::deque<Sent> sent_;
    std::deque<Sent> written_;
    bool breakOn_ = false;
};

// A simulated unit on an in-process line, running from construction to
// destruction on its own thread. With `clock`, the unit's thread takes part
// in its virtual time (from construction on) and keeps the unit's time by it.
class SimulatedUnit {
  public:
    explicit SimulatedUnit(Scenario scenario, std::shared_ptr<UnitLog> log = nullptr,
                           bool echo = true, Trace trace = {},
                           vpdiag::LockstepClock* clock = nullptr,
                           const AdapterProfile& adapter = IdealAdapter(),
                           bool breaksTravel = true);
    ~SimulatedUnit();  // stops the unit and joins its thread
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    SimLine& Line() { return line_; }
    const std::shared_ptr<UnitLog>& Log() const { return log_; }

  private:
    const Scenario scenario_;
    std::shared_ptr<UnitLog> log_;
    vpdiag::LockstepClock* const clock_;
    SimLine line_;
    std::jthread thread_;  // last: stopped and joined before the line goes
};

}  // namespace vpsim
