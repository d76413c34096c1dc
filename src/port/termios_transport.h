// The serial line on a POSIX terminal device (a real UART, a USB serial
// adapter or a pseudo-terminal): 9600 baud, 8 data bits, even parity, one stop
// bit, raw, no flow control, DTR and RTS off.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "port/pollable_transport.h"

namespace vpdiag {

// The line settings of the K-line applied to a terminal's current settings.
termios KLineSettings(const termios& current);

class TermiosTransport : public PollableTransport {
  public:
    // Opens and sets up the device; throws SerialError with the failing step.
    // A path that is not a terminal is closed again before anything is written.
    explicit TermiosTransport(const std::string& devicePath, Clock& clock = SystemClock());
    ~TermiosTransport() override;
    TermiosTransport(const TermiosTransport&) = delete;
    TermiosTransport& operator=(const TermiosTransport&) = delete;

    int RxFd() const override { return fd_; }
    std::size_t BytesWaiting() override;
    std::size_t Read(std::uint8_t* buf, std::size_t n) override;
    void Write(const std::uint8_t* buf, std::size_t n) override;
    void Purge(bool input, bool output) override;
    void Break(bool on) override;

    // True when the driver accepted the low-latency flag at opening (USB serial
    // adapters); false on drivers that refuse it, such as pseudo-terminals.
    bool LowLatencySet() const { return lowLatencySet_; }
    LowLatency LowLatencyState() const override { return lowLatency_; }

  private:
    void SetUpLine();
    void SetLowLatency();
    void RestoreLowLatency() noexcept;

    Clock& clock_;
    int fd_ = -1;
    bool lowLatencySet_ = false;
    LowLatency lowLatency_ = LowLatency::kNotApplicable;
    int savedSerialFlags_ = 0;
};

}  // namespace vpdiag
