// The serial port component: port name, open/close, the byte operations the
// protocol uses, and the receive event raised on the port's own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/error_codes.h"
#include "port/stop_event.h"
#include "port/transport.h"

namespace vpdiag {

class ComPort {
  public:
    // `factory` opens the transport for a name; by default termios devices
    // only. Waits and write time-outs go by `clock`.
    explicit ComPort(TransportFactory factory = {}, Clock& clock = SystemClock());
    ~ComPort();  // closes the port
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    void SetPort(const std::string& name) { portName_ = name; }
    const std::string& Port() const { return portName_; }

    // Handler of the receive event, called on the port's thread with the number
    // of bytes waiting (>= 1), one call at a time. Set before PortOpen.
    void SetOnRxChar(std::function<void(std::size_t count)> handler);
    // Runs first on every new receive-event thread (scheduling, timer slack),
    // and `end` last on it, however it ends.
    void SetThreadStart(std::function<void()> start, std::function<void()> end = {});
    // Called, once per opening, when the device is found gone: on the
    // receive-event thread when the line hangs up, when counting or reading
    // fails as a device that is gone does (IsDeviceGone), or when the wait
    // itself fails (the thread then ends; it never ends unnoticed); on the
    // caller's thread by MarkLost. The transport lets go of the device at
    // once (Transport::Release); the port stays open, and Lost() true, until
    // PortClose, which then closes it without a purge.
    void SetOnLost(std::function<void()> handler);
    bool Lost() const { return lost_.load(); }
    // The device is gone, as found by the caller (an operation of the UI
    // thread failing as IsDeviceGone says): as above. No effect when closed.
    void MarkLost();

    void PortOpen();   // no effect when open
    void PortClose();  // no effect when closed; waits for a running event
    bool Connected() const { return connected_.load(); }
    // The open transport's ModemLinesRefused(); 0 when closed. The thread
    // that opens and closes the port.
    int ModemLinesRefused() const { return transport_ ? transport_->ModemLinesRefused() : 0; }

    void PortWrite(const std::uint8_t* buf, std::size_t n);
    void PortWrite(const std::vector<std::uint8_t>& bytes) {
        PortWrite(bytes.data(), bytes.size());
    }
    std::size_t PortRead(std::uint8_t* buf, std::size_t n);
    // Puts one byte that was read back in front of the input: the next read
    // takes it first, and it raises a receive event of its own once the
    // running one has returned. Link thread only.
    void PortUnread(std::uint8_t b);
    void PortPurge(bool input, bool output);
    void PortBreak(bool on);

    Clock& clock() { return clock_; }
    // The bytes waiting, those put back included, for a caller that drives
    // the receive events itself (its thread is the link's). The port is open.
    std::size_t BytesWaiting() { return Waiting(); }

  private:
    void EventLoop();
    void Lose(Transport* transport);
    std::size_t Waiting();

    TransportFactory factory_;
    Clock& clock_;
    std::function<void()> threadStart_;
    std::function<void()> threadEnd_;
    std::function<void()> onLost_;
    std::atomic<bool> lost_{false};
    // Bytes put back by PortUnread, in front of the transport's input. Only
    // the receive-event thread (or the one thread driving the link) reads and
    // writes it.
    std::vector<std::uint8_t> unread_;
    std::string portName_ = "COM2";
    std::function<void(std::size_t)> onRxChar_;
    std::unique_ptr<Transport> transport_;
    std::atomic<bool> connected_{false};
    std::thread eventThread_;
    std::shared_ptr<StopEvent> stop_;  // ends the event thread
};

// The platform's serial transport factory (termios on Linux, Win32 on
// Windows): the serial device a port name names (ResolvePortName); any other
// name fails as a missing device.
std::unique_ptr<Transport> OpenSerialTransport(const std::string& portName, Clock& clock);
// The termios transport factory (Linux), as OpenSerialTransport.
std::unique_ptr<Transport> OpenTermiosTransport(const std::string& portName, Clock& clock);

}  // namespace vpdiag
