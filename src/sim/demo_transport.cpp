#include "sim/demo_transport.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "kline/com_port.h"
#include "kline/errors.h"
#include "sim/sim_line.h"

namespace vpdiag {

namespace {

// A thin adapter: the tester's end of the in-process line, with the errors
// the port reports for a serial device.
class DemoTransport : public Transport {
  public:
    DemoTransport(const vpsim::Scenario& scenario, std::shared_ptr<vpsim::UnitLog> log)
        : unit_(scenario, std::move(log)) {}

    int RxFd() const override { return unit_.Line().TesterRxFd(); }

    std::size_t BytesWaiting() override {
        return Guard(serial_msg::kClearCommError,
                     [&] { return unit_.Line().TesterBytesWaiting(); });
    }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override {
        return Guard(serial_msg::kRead, [&] { return unit_.Line().TesterRead(buf, n); });
    }
    void Write(const std::uint8_t* buf, std::size_t n) override {
        Guard(serial_msg::kWrite, [&] { unit_.Line().TesterWrite(buf, n); });
    }
    void Purge(bool input, bool /*output*/) override {
        // Output is handed to the unit as it is written: nothing waits to go out.
        if (input) Guard(serial_msg::kPurge, [&] { unit_.Line().TesterPurgeInput(); });
    }
    void Break(bool on) override { unit_.Line().TesterBreak(on); }

  private:
    template <typename F>
    static auto Guard(const char* step, F&& f) {
        try {
            return f();
        } catch (const std::system_error& e) {
            throw SerialError(step, e.code().value());
        }
    }

    mutable vpsim::SimulatedUnit unit_;
};

}  // namespace

std::unique_ptr<Transport> OpenDemoTransport(const vpsim::Scenario& scenario,
                                             std::shared_ptr<vpsim::UnitLog> log) {
    try {
        return std::make_unique<DemoTransport>(scenario, std::move(log));
    } catch (const std::system_error& e) {
        throw SerialError(serial_msg::kOpen, e.code().value());
    }
}

bool IsDemoPortName(const std::string& name) {
    static const std::string kDemo = "demo";
    return name.size() == kDemo.size() &&
           std::equal(name.begin(), name.end(), kDemo.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

TransportFactory DemoAwareTransportFactory(vpsim::Scenario scenario,
                                           std::shared_ptr<vpsim::UnitLog> log) {
    return [scenario = std::move(scenario), log = std::move(log)](const std::string& portName) {
        if (IsDemoPortName(portName)) return OpenDemoTransport(scenario, log);
        return OpenTermiosTransport(portName);
    };
}

}  // namespace vpdiag
