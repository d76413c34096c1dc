// The serial line on a Windows COM port: 9600 baud, 8 data bits, even
// parity, one stop bit, no flow control, DTR and RTS off. The port is opened
// exclusively (Windows' default for COM ports) and overlapped, so that the
// receive thread's wait can be ended by the port's stop event.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "port/transport.h"

namespace vpdiag {

class Win32Transport : public Transport {
  public:
    // Opens and sets up the device (e.g. "\\.\COM3"); throws SerialError with
    // the failing step and the Win32 error code. The driver times the writes,
    // so the clock is not needed.
    explicit Win32Transport(const std::string& devicePath, Clock& clock = SystemClock());
    ~Win32Transport() override;
    Win32Transport(const Win32Transport&) = delete;
    Win32Transport& operator=(const Win32Transport&) = delete;

    InputWait WaitForInput(const StopEvent& stop) override;
    std::size_t BytesWaiting() override;
    std::size_t Read(std::uint8_t* buf, std::size_t n) override;
    void Write(const std::uint8_t* buf, std::size_t n) override;
    void Purge(bool input, bool output) override;
    void Break(bool on) override;

    // A line without modem lines (a pseudo-terminal under Wine) answers
    // ERROR_NOT_SUPPORTED.
    int ModemLinesRefused() const override { return static_cast<int>(modemLinesError_); }

  private:
    void SetUpLine();
    void HarvestLocked();
    std::size_t QueuedLocked(const char* step);
    std::size_t AvailableLocked(const char* step);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD modemLinesError_ = 0;

    // The receive side, under rxMutex_: one overlapped read of a single byte
    // is kept pending while the receive thread waits, since WaitCommEvent
    // cannot be relied on (under Wine it wakes with an empty mask). The byte
    // it brings is held in front of the driver's queue; nothing else reads
    // while it is pending, so the order of the bytes is kept.
    std::mutex rxMutex_;
    OVERLAPPED rxOverlapped_{};
    bool rxPending_ = false;
    std::uint8_t rxByte_ = 0;
    bool held_ = false;
    std::uint8_t heldByte_ = 0;
    DWORD rxError_ = 0;  // a failed pending read, reported by the next Read
    OVERLAPPED readOverlapped_{};

    std::mutex txMutex_;
    OVERLAPPED txOverlapped_{};
};

}  // namespace vpdiag
