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

#include "kline/transport.h"

namespace vpdiag {

class ComPort {
  public:
    // `factory` opens the transport for a name; by default termios devices only.
    explicit ComPort(TransportFactory factory = {});
    ~ComPort();  // closes the port
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    void SetPort(const std::string& name) { portName_ = name; }
    const std::string& Port() const { return portName_; }

    // Handler of the receive event, called on the port's thread with the number
    // of bytes waiting (>= 1), one call at a time. Set before PortOpen.
    void SetOnRxChar(std::function<void(std::size_t count)> handler);

    void PortOpen();   // no effect when open
    void PortClose();  // no effect when closed; waits for a running event
    bool Connected() const { return connected_.load(); }

    void PortWrite(const std::uint8_t* buf, std::size_t n);
    void PortWrite(const std::vector<std::uint8_t>& bytes) {
        PortWrite(bytes.data(), bytes.size());
    }
    std::size_t PortRead(std::uint8_t* buf, std::size_t n);
    void PortPurge(bool input, bool output);
    void PortBreak(bool on);

  private:
    void EventLoop();

    TransportFactory factory_;
    std::string portName_ = "COM2";
    std::function<void(std::size_t)> onRxChar_;
    std::unique_ptr<Transport> transport_;
    std::atomic<bool> connected_{false};
    std::thread eventThread_;
    int wakeFd_ = -1;  // eventfd that stops the event thread
};

// The termios transport factory: "ComN" (any case) is /dev/ttyS(N-1); a name
// starting with "/" is a device path used as it is.
std::unique_ptr<Transport> OpenTermiosTransport(const std::string& portName);
// The device path for a port name, or empty when the name maps to none.
std::string DevicePathForPortName(const std::string& portName);

}  // namespace vpdiag
