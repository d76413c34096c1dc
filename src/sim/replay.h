// Plays the unit's side of a saved protocol trace against a tester: the same
// bytes at the same moments, relative to what the tester does, so that a
// dialogue seen in the field comes back at the desk.
//
// The trace holds what the tester read, not what the unit meant: the unit's
// blocks, its complements as they came (late, wrong or not at all), a byte
// the line doubled or lost, even an echo that came late and was taken for the
// unit's. The replay therefore puts back every byte the tester read from the
// unit, each tied to the tester byte it followed in the trace: it waits until
// the tester has written as many bytes as it had then, and sends the byte as
// long after that as the trace shows. A dialogue (from one wake-up to the
// next) begins at the tester's wake-up, or on a line without breaks after a
// quiet spell, as the simulated unit does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "sim/control_unit.h"
#include "sim/unit_line.h"
#include "trace/record.h"

namespace vpsim {

struct ReplayStep {
    unsigned afterTesterBytes = 0;  // tester bytes of this dialogue seen before it
    // From the later of that tester byte and the previous unit byte (echoes:
    // from the tester byte alone).
    std::chrono::microseconds delay{0};
    std::uint8_t byte = 0;
    bool echo = false;  // the line's echo of a tester byte, not the unit's
};

struct ReplayDialogue {
    std::vector<ReplayStep> steps;
    unsigned testerBytes = 0;  // what the tester wrote in it, in the trace
    bool wakeUp = false;       // begins at the tester's wake-up (else at the trace's start)
};

struct ReplayScript {
    std::vector<ReplayDialogue> dialogues;
    std::size_t UnitSteps() const;  // steps that are the unit's, not echoes
};

// Cuts the trace at each wake-up ("Start communication": the release of the
// line followed by the purge of the tester's input). A hole in the trace (a
// `dropped` line) ends the dialogue it falls in; the rest of that dialogue is
// left out, never joined to what came before.
ReplayScript BuildReplayScript(const std::vector<vpdiag::trace::Record>& records);

struct ReplayOptions {
    // Put the echoes of the trace on the line too (missing, wrong or late as
    // recorded), for a line that does not echo by itself.
    bool playEchoes = false;
    // The tester wrote nothing for this long while the trace says it should:
    // the dialogue is given up and the replay waits for the next.
    std::chrono::milliseconds silenceTimeout{2000};
    // Without breaks on the line: the quiet spell that begins a dialogue.
    std::chrono::milliseconds autoSyncQuiet{1000};
};

struct ReplayProgress {
    std::atomic<std::size_t> unitBytes{0};  // unit bytes put on the line
    std::atomic<std::size_t> dialogues{0};  // dialogues played to their end
    std::atomic<std::size_t> given_up{0};   // dialogues given up for a silent tester
};

// Plays the script on `line` until it is done (then stays quiet) or `st` asks
// to stop. A dialogue the tester abandons is played again, from its start, at
// the next wake-up (or quiet spell): one played before any tester was there
// is not lost.
void RunReplay(UnitLine& line, const ReplayScript& script, const ReplayOptions& options,
               std::stop_token st, ReplayProgress* progress = nullptr, Trace note = {});

}  // namespace vpsim
