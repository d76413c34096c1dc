// The adapter check: what a mechanic's cable does before any unit is woken.
// It opens the port with the line settings, hears the echo of a few bytes a
// sleeping unit does not act on (see kEchoTestBytes), times it, tries a
// short break, and says what it found. No toolkit: the command line and the
// windows word the result.
#pragma once

#include <optional>
#include <string>

#include "clock/clock.h"
#include "port/transport.h"
#include "session/echo_test.h"

namespace vpdiag {

struct AdapterCheck {
    enum class Verdict {
        kWorking,    // echoes come back equal and quick
        kSlow,       // ... equal but late: the adapter's latency timer (a warning)
        kNoEcho,     // nothing came back
        kWrongEcho,  // something else came back: rate or parity not kept
        kNotOpened,  // the port did not open
    };
    enum class Break { kAccepted, kRefused, kNotTried };

    std::string port;
    bool opened = false;
    std::string openError;  // the failing step's words, when not opened
    int openErrorCode = 0;
    std::string driver;  // the driver's name, where the system gives one
    EchoTestResult echo;
    Break breakResult = Break::kNotTried;
    int breakError = 0;
    Transport::LowLatency lowLatency = Transport::LowLatency::kNotApplicable;
    // Windows, an FTDI adapter: its LatencyTimer setting in ms.
    std::optional<int> latencyTimerMs;
    Verdict verdict = Verdict::kNotOpened;
    // The delay looks like a latency timer's (echoes held for several ms).
    bool latencyTimer = false;
};

// Two echoes or more later than this make an adapter slow.
inline constexpr double kSlowEchoMs = 5.0;

// Runs the check on the port `portName`, opened through `factory` (the
// session's: "ComN", a device path or "Demo"). The port is closed again at
// the end, as it was found: the next start opens it afresh.
AdapterCheck CheckAdapter(const std::string& portName, const TransportFactory& factory,
                          Clock& clock);

// The system's facts about a port (adapter_facts_posix.cpp / _win32.cpp).
// The name of the driver behind a port; empty where the system gives none.
std::string AdapterDriverName(const std::string& portName);
// Windows: the LatencyTimer of the FTDI adapter on this port, from its
// device's registry key; none elsewhere or for other adapters.
std::optional<int> FtdiLatencyTimerMs(const std::string& portName);

}  // namespace vpdiag
