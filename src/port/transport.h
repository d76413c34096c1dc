// One way of reaching the control unit: a termios device, a Windows COM port,
// or the simulated line of the built-in demo. The port front (`ComPort`) picks
// one by the port name and runs the receive-event thread over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clock/clock.h"

namespace vpdiag {

class StopEvent;

// How a wait for input ended.
enum class InputWait {
    kInput,    // bytes may wait (BytesWaiting says how many; possibly none after all)
    kStopped,  // the stop event was set
    kHungUp,   // the line is gone: an adapter pulled out, a pty's other side closed
    kFailed,   // the wait itself failed; the receive thread ends silently
};

// The error codes in SerialError are the platform's: errno on Linux, Win32
// error codes on Windows (see port/error_codes.h).
class Transport {
  public:
    virtual ~Transport() = default;
    // Blocks the receive thread until input may wait or `stop` is set. Called
    // on that thread only, one call at a time.
    virtual InputWait WaitForInput(const StopEvent& stop) = 0;
    // Number of bytes waiting now. Throws SerialError(kClearCommError, errno).
    virtual std::size_t BytesWaiting() = 0;
    // At most n waiting bytes, never waits; 0 when none. Throws SerialError(kRead, errno).
    virtual std::size_t Read(std::uint8_t* buf, std::size_t n) = 0;
    // All bytes, bounded by 100 ms per byte + 100 ms. Throws SerialError(kWrite, errno).
    virtual void Write(const std::uint8_t* buf, std::size_t n) = 0;
    // Throws SerialError(kPurge, errno).
    virtual void Purge(bool input, bool output) = 0;
    // Throws SerialError(kBreak, errno).
    virtual void Break(bool on) = 0;
    // The system's error code with which the port refused, at its opening, to
    // clear DTR and RTS; 0 when it cleared them or has none to clear. Not
    // fatal: a line without modem lines still carries the K-line.
    virtual int ModemLinesRefused() const { return 0; }
    // The device is gone: let go of it now (any thread, while other calls
    // may run; they, and every later one, fail as the gone device does), so
    // that it can come back under its name. The object stays until the port
    // is closed. Nothing by default: a termios descriptor keeps its hang-up.
    virtual void Release() {}

    // Whether the driver's low-latency flag (Linux: USB serial adapters pass
    // received bytes on at once) was set at opening.
    enum class LowLatency {
        kNotApplicable,  // the driver has no such flag (a pseudo-terminal, Windows)
        kSet,            // set at opening (cleared again at closing)
        kAlreadySet,     // was on before
        kRefused,        // the driver refused it
    };
    virtual LowLatency LowLatencyState() const { return LowLatency::kNotApplicable; }
};

// Opens a transport for a port name, timing its writes by `clock`; throws
// SerialError with the step that failed (kOpen, kSetupComm, kSetCommState,
// kSetCommTimeouts).
using TransportFactory =
    std::function<std::unique_ptr<Transport>(const std::string& portName, Clock& clock)>;

}  // namespace vpdiag
