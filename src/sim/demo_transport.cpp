#include "sim/demo_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "port/com_port.h"
#include "port/errors.h"
#include "port/port_name.h"
#include "sim/demo_wait.h"
#include "sim/sim_line.h"

namespace vpdiag {

namespace {

// The line's own errors read as the failing step of a serial port.
template <typename F>
auto Guard(const char* step, F&& f) {
    try {
        return f();
    } catch (const std::system_error& e) {
        throw SerialError(step, e.code().value());
    }
}

// VPDIAG_SIM_TRACE=1 prints what the demo unit does on standard error.
vpsim::Trace TraceFromEnvironment() {
    const char* v = std::getenv("VPDIAG_SIM_TRACE");
    if (!v || !*v || std::string(v) == "0") return {};
    return [](const std::string& line) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        std::fprintf(stderr, "[demo unit %lld.%03lld] %s\n",
                     static_cast<long long>(ms / 1000 % 1000), static_cast<long long>(ms % 1000),
                     line.c_str());
    };
}

// A thin adapter: the tester's end of the in-process line, with the errors
// the port reports for a serial device.
// VPDIAG_DEMO_ADAPTER=ftdi (or any profile's name) puts the demo behind
// that adapter; an unknown name is said on standard error and ignored.
const vpsim::AdapterProfile& AdapterFromEnvironment() {
    const char* v = std::getenv("VPDIAG_DEMO_ADAPTER");
    if (!v || !*v) return vpsim::IdealAdapter();
    if (const vpsim::AdapterProfile* p = vpsim::FindAdapterProfile(v)) return *p;
    std::fprintf(stderr, "VPDIAG_DEMO_ADAPTER: no adapter profile \"%s\" (%s)\n", v,
                 vpsim::AdapterProfileNames().c_str());
    return vpsim::IdealAdapter();
}

class DemoTransport : public Transport {
  public:
    DemoTransport(const vpsim::Scenario& scenario, std::shared_ptr<vpsim::UnitLog> log,
                  DemoOptions options)
        : unit_(scenario, std::move(log), true, TraceFromEnvironment(), options.clock,
                options.adapter ? *options.adapter : AdapterFromEnvironment(),
                options.breaksTravel) {}

    InputWait WaitForInput(const StopEvent& stop) override {
        return WaitForTesterInput(unit_.Line(), stop);
    }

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
    mutable vpsim::SimulatedUnit unit_;
};

}  // namespace

std::unique_ptr<Transport> OpenDemoTransport(const vpsim::Scenario& scenario,
                                             std::shared_ptr<vpsim::UnitLog> log,
                                             DemoOptions options) {
    try {
        return std::make_unique<DemoTransport>(scenario, std::move(log), options);
    } catch (const std::system_error& e) {
        throw SerialError(serial_msg::kOpen, e.code().value());
    }
}

TransportFactory DemoAwareTransportFactory(vpsim::Scenario scenario,
                                           std::shared_ptr<vpsim::UnitLog> log) {
    return [scenario = std::move(scenario), log = std::move(log)](const std::string& portName,
                                                                  Clock& clock) {
        if (ResolvePortName(portName).kind == PortTarget::Kind::kDemo)
            return OpenDemoTransport(scenario, log);
        return OpenSerialTransport(portName, clock);
    };
}

}  // namespace vpdiag
