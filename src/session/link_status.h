// What the status line says: where the link stands and, on a failure, its
// likely cause. Plain data; each front end words it in its own language.
#pragma once

#include <cstdint>
#include <string>

#include "port/realtime.h"

namespace vpdiag {

struct LinkStatus {
    enum class State {
        kClosed,       // no port open
        kOpen,         // the port is open, no dialogue
        kWaking,       // the wake-up pattern is going out
        kWaitingSync,  // waiting for the unit's synchronisation
        kLinked,       // blocks flow
        kStalled,      // the dialogue stopped
        kAdapterLost,  // the device went away
    };
    enum class Problem {
        kNone,
        kNoSync,            // no synchronisation after "Start communication"
        kNoWake,            // ... though the adapter echoes: no break, or no unit on the line
        kNoPower,           // ... and no echo: the adapter's K-line side has no power
        kPermission,        // the device may not be opened (EACCES): the dialout group
        kBusy,              // another program holds the port (EBUSY)
        kNoDevice,          // no such device (ENOENT, ENXIO, ENODEV)
        kAdapterLost,       // the adapter was pulled out mid-dialogue
        kNoEcho,            // the tester's bytes do not come back: no echo, or no K-line
        kComplementsWrong,  // the unit's complements differ from the bytes sent
        kOther,             // any other failure: `detail` says it
    };

    State state = State::kClosed;
    Problem problem = Problem::kNone;
    std::string port;            // the port's name as in port.ini
    std::string detail;          // the failing step's text, for kOther
    int detailCode = 0;          // the system's error number in `detail`; 0: none
    std::uint64_t blocks = 0;    // tester blocks of this dialogue
    double blocksPerSecond = 0;  // over the last few seconds
    RealtimeGrant realtime = RealtimeGrant::kNone;
    // The open port refused to clear DTR and RTS with this error code (0:
    // it did not); the dialogue goes on without them.
    int modemLinesRefused = 0;
    // The echoes of the tester's bytes: the largest delay of the last 50 in
    // ms, and how many of them came later than 5 ms.
    double echoDelayMs = 0;
    int lateEchoes = 0;

    bool operator==(const LinkStatus&) const = default;
};

// The problem an error number of the port points to.
LinkStatus::Problem ProblemOfPortError(int code);

}  // namespace vpdiag
