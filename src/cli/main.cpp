// vpdiag-cli: the tester without a window, for benches and scripts. The
// program's entry (entry_posix.cpp, or entry_win32.cpp with the arguments in
// UTF-16) hands its arguments over as UTF-8.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_adapter.h"
#include "cli/cli_extras.h"
#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "cli/entry.h"
#include "cli/event_loop.h"
#include "cli/output.h"
#include "cli/port_list.h"
#include "cli/stop_signals.h"
#include "devices/serial_devices.h"
#include "port/port_name.h"
#include "session/brltty.h"
#include "sim/demo_transport.h"
#include "version/version.h"

namespace {

using namespace vpdiag::cli;

}  // namespace

int vpdiag::cli::RunProgram(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Parsed parsed = ParseArguments(args);
    if (!parsed.options) {
        WriteText(stderr, "vpdiag-cli: " + parsed.error + "\n" + UsageText());
        return kExitUsage;
    }
    Options options = *parsed.options;
    switch (options.command) {
        case Command::kVersion:
            WriteText(stdout, std::string("vpdiag-cli ") + vpdiag::Version() + "\n");
            return 0;
        case Command::kHelp:
            WriteText(stdout, UsageText() + ExtrasHelp());
            return 0;
        case Command::kListPorts: {
            // The port menu's items: Com1 ... Com4, the serial devices found
            // (with their description), and the demo.
            std::unique_ptr<ExtrasHost> host = LoadExtras(argc, argv, options);
            PortListSources sources;
            sources.devices = [] {
                std::vector<std::pair<std::string, std::string>> found;
                for (const vpdiag::SerialDevice& d : vpdiag::ListSerialDevices())
                    found.emplace_back(d.path, d.description);
                return found;
            };
            sources.brlttyInstalled = vpdiag::BrlttyInstalled;
            sources.wait = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
            const PortListing listing = ListPorts(sources, host->extras.translate);
            WriteText(stdout, listing.list);
            if (!listing.note.empty()) WriteText(stderr, listing.note);
            return 0;
        }
        default:
            break;
    }
    if (options.command == Command::kCheckAdapter) {
        std::unique_ptr<ExtrasHost> host = LoadExtras(argc, argv, options);
        return RunCheckAdapter(options, vpdiag::DemoAwareTransportFactory(),
                               host->extras.translate);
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
        WriteText(stderr, "vpdiag-cli: " + error + "\n");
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
