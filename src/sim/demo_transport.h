// The built-in demo port: the simulated control unit behind the port named
// "Demo", reached through the same Transport as a serial device.
#pragma once

#include <memory>
#include <string>

#include "clock/lockstep_clock.h"
#include "port/transport.h"
#include "sim/adapter_profile.h"
#include "sim/scenario.h"
#include "sim/unit_log.h"

namespace vpdiag {

// The built-in demo: the simulated unit behind the port named "Demo" (any
// letter case). The unit runs on its own thread until the transport is
// destroyed. With VPDIAG_SIM_TRACE=1 in the environment it prints every block
// exchanged, and what it makes of the line, on standard error.
//
// The demo's line goes through an adapter profile (adapter_profile.h): the
// one given, else the one VPDIAG_DEMO_ADAPTER names, else the ideal line.
// With a lockstep clock the unit keeps its time by it (the tests' virtual
// time); the caller then drives the receive events itself.
struct DemoOptions {
    const vpsim::AdapterProfile* adapter = nullptr;
    LockstepClock* clock = nullptr;
    // False: a line like a pseudo-terminal's, where breaks do not travel and
    // the unit offers its synchronisation by itself.
    bool breaksTravel = true;
};
std::unique_ptr<Transport> OpenDemoTransport(const vpsim::Scenario& scenario,
                                             std::shared_ptr<vpsim::UnitLog> log = nullptr,
                                             DemoOptions options = {});
// The transport for a port name: the demo with `scenario` for "Demo" (in any
// case), the serial device for every other name (ResolvePortName).
TransportFactory DemoAwareTransportFactory(vpsim::Scenario scenario = vpsim::DemoScenario(),
                                           std::shared_ptr<vpsim::UnitLog> log = nullptr);

}  // namespace vpdiag
