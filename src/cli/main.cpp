// vpdiag-cli: the tester without a window, for benches and scripts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_extras.h"
#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "cli/event_loop.h"
#include "cli/stop_signals.h"
#include "devices/serial_devices.h"
#include "port/port_name.h"
#include "sim/demo_transport.h"
#include "version/version.h"

namespace {

using namespace vpdiag::cli;

// The port menu's items: Com1 ... Com4, the serial devices found (with their
// description), and the demo.
void ListPorts() {
    for (int n = 1; n <= 4; ++n) std::printf("Com%d\n", n);
    for (const vpdiag::SerialDevice& device : vpdiag::ListSerialDevices()) {
        std::string caption = device.path;
        if (!device.description.empty()) caption += " \u2014 " + device.description;
        std::printf("%s\n", caption.c_str());
    }
    std::printf("%s\n", vpdiag::kDemoPortName);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Parsed parsed = ParseArguments(args);
    if (!parsed.options) {
        std::fprintf(stderr, "vpdiag-cli: %s\n%s", parsed.error.c_str(), UsageText().c_str());
        return kExitUsage;
    }
    Options options = *parsed.options;
    switch (options.command) {
        case Command::kVersion:
            std::printf("vpdiag-cli %s\n", vpdiag::Version());
            return 0;
        case Command::kHelp:
            std::fputs(UsageText().c_str(), stdout);
            std::fputs(LackingExtras().c_str(), stdout);
            return 0;
        case Command::kListPorts:
            ListPorts();
            return 0;
        default:
            break;
    }

    EventLoop loop;
    // Before any other thread: they inherit what the seam sets up.
    Runner* running = nullptr;
    std::string error;
    const std::unique_ptr<StopSignals> signals = WatchStopSignals(
        [&loop, &running] {
            loop.Post([&running] {
                if (running) running->Interrupt();
            });
        },
        &error);
    if (!signals) {
        std::fprintf(stderr, "vpdiag-cli: %s\n", error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<ExtrasHost> host = LoadExtras(argc, argv, options);
    Streams streams;
    streams.progress = ::isatty(STDERR_FILENO) == 1;
    auto runner =
        std::make_unique<Runner>(options, vpdiag::DemoAwareTransportFactory(), streams,
                                 host->extras, loop, [&loop](int code) { loop.Quit(code); });
    running = runner.get();
    runner->Start();
    const int code = loop.Run();
    if (runner->Abandoned()) {
        // A history server still holds a thread of ours: end without
        // tearing down what it uses.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    running = nullptr;
    runner.reset();
    host.reset();
    return code;
}
