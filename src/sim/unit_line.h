// The control unit's end of the K-line, whatever carries it: the in-process
// line of the demo, a pseudo-terminal or a serial device. The line itself
// gives the tester its echo; the unit only sees the tester's bytes and breaks.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace vpsim {

using Clock = std::chrono::steady_clock;

struct LineEvent {
    enum class Kind {
        kByte,       // a byte from the tester
        kBreakOn,    // the tester pulls the line into break (lines that see both edges)
        kBreakOff,   // ... and releases it
        kBreakMark,  // a break was detected; its end is not seen (a serial device)
        kTimeout,    // nothing came before the deadline
        kStopped,    // the unit is asked to stop
    };
    Kind kind = Kind::kTimeout;
    std::uint8_t byte = 0;
    Clock::time_point at{};  // when the line saw it
};

class UnitLine {
  public:
    virtual ~UnitLine() = default;
    // The next thing the tester did, in order; kTimeout at `deadline`, kStopped
    // as soon as a stop is requested.
    virtual LineEvent Next(Clock::time_point deadline, std::stop_token st) = 0;
    // Pass the time until `deadline` without taking events: they stay queued for
    // Next. Lines that echo by reading keep echoing meanwhile.
    virtual void Idle(Clock::time_point deadline, std::stop_token st) = 0;
    // One byte of the unit onto the line, now (the unit paces its bytes itself).
    virtual void Put(std::uint8_t b) = 0;
    // Whether the tester's breaks reach the unit. A line without them gets the
    // synchronisation offered by the unit after a quiet spell.
    virtual bool SeesBreaks() const = 0;
    // Whether the unit offers its synchronisation by itself, after a quiet
    // spell: on a line that carries no breaks, unless the tester's adapter is
    // one whose breaks go nowhere (its unit never wakes).
    virtual bool OffersByItself() const { return !SeesBreaks(); }
    // Whether a tester holds the line open, where the line can tell (a
    // pseudo-terminal whose slave only the tester opens); true otherwise.
    virtual bool TesterPresent() { return true; }
};

}  // namespace vpsim
