// One way of reaching the control unit: a termios device, or the simulated
// line of the built-in demo. The port front (`ComPort`) picks one by the port
// name and runs the receive-event thread over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clock/clock.h"

namespace vpdiag {

class Transport {
  public:
    virtual ~Transport() = default;
    // A descriptor that polls readable (POLLIN) while bytes wait for the tester.
    virtual int RxFd() const = 0;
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
};

// Opens a transport for a port name, timing its writes by `clock`; throws
// SerialError with the step that failed (kOpen, kSetupComm, kSetCommState,
// kSetCommTimeouts).
using TransportFactory =
    std::function<std::unique_ptr<Transport>(const std::string& portName, Clock& clock)>;

}  // namespace vpdiag
