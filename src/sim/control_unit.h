// The simulated pump control unit: wake-up recognition, synchronisation, and
// the block dialogue with the tester, on any UnitLine.
//
// Its course:
//   1. Wait for the wake-up (break >= 150 ms, release, break >= 400 ms, release),
//      or, on a line without breaks, for a quiet spell without tester bytes.
//   2. Send 0x55, 0x8C, 0x51, spaced, and wait for 0xAE; after a wake-up the
//      offer is repeated a few times. No answer: back to 1.
//   3. Blocks in turn: the unit's block (counter 0 first), the tester's block
//      (its counter + 1 is the unit's next counter). The unit's first four
//      blocks carry the identification, then acknowledge blocks; a tester block
//      titled 0x07 is answered with the fault blocks and a data-less block, one
//      titled 0x05 clears the stored faults. A request during the
//      identification is answered at once and ends it.
//   4. A second of silence from the tester, a missing complement, or a break
//      ends the dialogue: back to 1.
// Every wait is bounded; the unit never hangs on a broken line.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "clock/clock.h"
#include "sim/scenario.h"
#include "sim/unit_line.h"
#include "sim/unit_log.h"

namespace vpsim {

// One line of what the unit did, for a person reading along ("unit   0F 00 F6 ...").
using Trace = std::function<void(const std::string&)>;

// Runs the unit on `line` until `st` asks it to stop. The stored faults start
// as the scenario's and live as long as this call. The unit's timing reads
// `clock`.
void RunUnit(UnitLine& line, const Scenario& scenario, std::shared_ptr<UnitLog> log,
             std::stop_token st, Trace trace = {}, vpdiag::Clock& clock = vpdiag::SystemClock());

// Recognises the tester's wake-up pattern from the break events of a line.
class WakeDetector {
  public:
    void Feed(const LineEvent& ev);
    // The pattern is complete; the line is released at ReleaseAt().
    bool Woken() const { return woken_; }
    Clock::time_point ReleaseAt() const { return releaseAt_; }
    void Consume() { woken_ = false; }
    // The tester holds the line in break now.
    bool LineLow() const { return low_; }

  private:
    bool low_ = false;
    Clock::time_point lowSince_{};
    bool havePrev_ = false;  // a finished break that may be the pattern's first
    Clock::time_point prevEnd_{};
    Clock::duration prevLen_{};
    bool haveMark_ = false;
    Clock::time_point lastMark_{};
    bool woken_ = false;
    Clock::time_point releaseAt_{};
};

}  // namespace vpsim
