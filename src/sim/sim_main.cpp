// vpdiag-sim: the simulated pump control unit as a program of its own, on a
// new pseudo-terminal (give its path to the tester) or on a serial device.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/fd_line.h"
#include "sim/replay.h"
#include "sim/scenario.h"
#include "sim/unit_log.h"
#include "trace/format.h"
#include "version/version.h"

namespace {

// The defaults quoted here are plain text, not taken from DemoScenario or ServeOptions, so a
// changed default has to be changed here as well.
const char* const kUsage =
    "Usage: vpdiag-sim [options]\n"
    "Simulates the control unit of a VR/VP distributor injection pump on the K-line.\n"
    "By default it opens a new pseudo-terminal and prints its path: give that path to the\n"
    "tester as its port. There the unit offers its synchronisation by itself after a quiet\n"
    "second, since a pseudo-terminal carries no wake-up breaks.\n"
    "\n"
    "  --device PATH        serve on a serial device (9600 8E1) instead; the wake-up\n"
    "                       breaks are seen there\n"
    "  --no-echo            do not echo the tester's bytes (a K-line adapter does it)\n"
    "  --own-echo           the unit hears its own bytes back (one-wire adapter on its side)\n"
    "  --faults LIST        stored faults, code:count with the code in hex, e.g. 50:7,53:2;\n"
    "                       'none' for none (default: the demo's 57:3,5A:1,52:12)\n"
    "  --zero-record        with no faults, answer with a record of code 0\n"
    "  --split LIST         data bytes per fault block, e.g. 16,8 (default 16,8)\n"
    "  --original TEXT      \"Original number\", any text\n"
    "  --serial TEXT        \"Serial number\", 9 characters, a blank, 4 characters\n"
    "  --id TEXT            \"Id number\", 6 characters, four blanks, 4 characters\n"
    "  --bosch TEXT         \"Bosch number\", e.g. \"0 470 506 041\"\n"
    "                       (texts in UTF-8; Cyrillic goes out as Windows-1251)\n"
    "  --silent-after N     fall silent after N blocks of every dialogue\n"
    "  --quiet-ms N         quiet spell before offering the synchronisation (default 1000)\n"
    "  --silence-ms N       tester silence that ends a dialogue (default 1000)\n"
    "  --no-pace            send bytes without the 1.15 ms each takes at 9600 baud\n"
    "  --delay-ms N         hold back bytes for the tester (echoes, complements, block\n"
    "                       bytes) by 1 to N ms, as a busy machine or a slow adapter\n"
    "                       delivers them; bytes keep their order (default 0: none)\n"
    "  --delay-percent P    the share of bytes held back, in percent (default 10)\n"
    "  --delay-seed S       seed of the delays, for a run that can be repeated (default 1)\n"
    "  --adapter PROFILE    the tester's adapter: ideal (default), ftdi (16 ms latency\n"
    "                       timer), ftdi-1ms, ch340 (196 ms breaks), no-break (the unit\n"
    "                       never wakes), break-nul (0x00 after a break), no-power (no\n"
    "                       echo, no unit); on a pseudo-terminal the breaks do not travel\n"
    "  --replay TRACE       play the unit's side of a saved trace instead: the same\n"
    "                       bytes, timing and line faults, one dialogue per wake-up\n"
    "  --verbose            print every block exchanged\n"
    "  --help               this text\n"
    "  --version            print the version and exit\n";

// Returns the exit status, so that main can end with "return Fail(...)"; a bad option and a
// failure while serving both give 2.
int Fail(const std::string& text) {
    std::fprintf(stderr, "vpdiag-sim: %s\n", text.c_str());
    return 2;
}

// A whole decimal number from 0 to 100000, or nothing. "12x" is refused because `end` stops at the
// x, and "" because `end` never moves. "-5" is refused too: strtoul wraps it to a huge value above
// the limit.
std::optional<unsigned> Number(const char* s) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    unsigned long v = std::strtoul(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v > 100000) return std::nullopt;
    return static_cast<unsigned>(v);
}

// Held over the printf and the flush, so that lines printed from different threads do not mix. The
// printf calls in main do without it: they run before the unit's thread starts or after it is
// joined.
std::mutex gPrintMutex;

void Print(const std::string& line) {
    auto now = std::chrono::system_clock::now();
    // One reading gives both parts of the time: 1700000000123 ms becomes second 1700000000 for
    // localtime_r and ".123" for the fraction.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    std::lock_guard lock(gPrintMutex);
    std::printf("%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000), line.c_str());
    // Stdout is fully buffered when it goes to a pipe or a file; without the flush a block would
    // show up there long after it was exchanged.
    std::fflush(stdout);
}

}  // namespace

// Runs in a fixed order: options, check of the scenario, blocking of the signals, opening of the
// line, the unit's thread, then a wait for SIGINT or SIGTERM. That wait also ends when the unit's
// thread fails. After it the thread is stopped and joined, and the counts are printed.
int main(int argc, char** argv) {
    // The demo's values stand wherever no option replaces them.
    vpsim::Scenario scenario = vpsim::DemoScenario();
    vpsim::ServeOptions options;
    // Empty means a new pseudo-terminal. It is asked again at the end, to decide whether the
    // descriptor is closed here.
    std::string device;
    bool verbose = false;
    // Set only by --replay; whether it holds a script decides what the unit's thread runs.
    std::optional<vpsim::ReplayScript> replay;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves `i` on to the value, so the loop does not take it for an option next. Whatever
        // follows is taken as it is: "--device --verbose" makes "--verbose" the path. Null when
        // the option is the last argument.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        auto needs = [&](const char* v) { return v ? 0 : Fail(a + " needs a value"); };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("vpdiag-sim %s\n", vpdiag::Version());
            return 0;
        } else if (a == "--device") {
            const char* v = value();
            if (!v) return needs(v);
            device = v;
        } else if (a == "--no-echo") {
            options.echo = false;
        } else if (a == "--own-echo") {
            options.ownEcho = true;
        } else if (a == "--faults") {
            const char* v = value();
            if (!v) return needs(v);
            auto faults = vpsim::ParseFaultList(v);
            if (!faults) return Fail(std::string("bad fault list '") + v + "', e.g. 50:7,53:2");
            // Replaces the whole list, the demo's faults included; given twice, the last one
            // counts.
            scenario.faults = *faults;
        } else if (a == "--zero-record") {
            scenario.zeroRecordWhenEmpty = true;
        } else if (a == "--split") {
            const char* v = value();
            if (!v) return needs(v);
            auto split = vpsim::ParseSplit(v);
            if (!split) return Fail(std::string("bad block sizes '") + v + "', e.g. 16,8");
            scenario.faultSplit = *split;
        } else if (a == "--original" || a == "--serial" || a == "--id" || a == "--bosch") {
            const char* v = value();
            if (!v) return needs(v);
            // Converted once here, so that the scenario holds the bytes that go out on the line: a
            // Cyrillic letter is one byte in Windows-1251 but two in UTF-8.
            std::string text = vpsim::Utf8ToCp1251(v);
            if (a == "--original") scenario.originalNumber = text;
            if (a == "--serial") scenario.serialNumber = text;
            if (a == "--id") scenario.idNumber = text;
            if (a == "--bosch") scenario.boschNumber = text;
        } else if (a == "--silent-after" || a == "--quiet-ms" || a == "--silence-ms") {
            const char* v = value();
            if (!v) return needs(v);
            auto n = Number(v);
            if (!n) return Fail(a + " needs a number");
            if (a == "--silent-after") {
                // Expressed as a line fault for every dialogue. It is appended, so giving the
                // option twice adds a second fault instead of replacing the first.
                vpsim::LineFault f;
                f.kind = vpsim::LineFault::Kind::kSilentAfterBlocks;
                f.dialogue = vpsim::LineFault::kEveryDialogue;
                f.block = *n;
                scenario.lineFaults.push_back(f);
            } else if (a == "--quiet-ms") {
                // The one scenario setting that a replay takes over as well.
                scenario.timing.autoSyncQuiet = std::chrono::milliseconds(*n);
            } else {
                scenario.timing.silenceTimeout = std::chrono::milliseconds(*n);
            }
        } else if (a == "--delay-ms" || a == "--delay-percent" || a == "--delay-seed") {
            const char* v = value();
            if (!v) return needs(v);
            auto n = Number(v);
            // Narrower limits on top of Number's own: a percentage of 101 or a delay of 10001 is
            // refused, while a seed may go up to 100000.
            if (!n || (a == "--delay-percent" && *n > 100) || (a == "--delay-ms" && *n > 10000))
                return Fail(a + " needs a number" +
                            (a == "--delay-percent" ? " from 0 to 100" : std::string()));
            if (a == "--delay-ms") options.delayMaxMs = *n;
            if (a == "--delay-percent") options.delayPercent = *n;
            if (a == "--delay-seed") options.delaySeed = *n;
        } else if (a == "--adapter") {
            const char* v = value();
            if (!v) return needs(v);
            options.adapter = vpsim::FindAdapterProfile(v);
            if (!options.adapter)
                return Fail(std::string("no adapter profile ") + v + " (" +
                            vpsim::AdapterProfileNames() + ")");
        } else if (a == "--no-pace") {
            scenario.timing.paceBytes = false;
        } else if (a == "--replay") {
            const char* v = value();
            if (!v) return needs(v);
            // The trace is read and turned into a script while the options are parsed, so an
            // unreadable one ends the program before any terminal or device is opened.
            try {
                replay = vpsim::BuildReplayScript(vpdiag::trace::ParseFile(v).records);
            } catch (const std::exception& e) {
                return Fail(e.what());
            }
        } else if (a == "--verbose" || a == "-v") {
            verbose = true;
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
    }
    // Checked only after the last option, so that the options may come in any order. An empty
    // string means there is nothing to report.
    if (std::string problem = vpsim::ValidateScenario(scenario); !problem.empty())
        return Fail(problem);
    if (verbose) options.trace = Print;

    // The signals are taken by this thread alone, with sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the unit's thread is created, since a new thread inherits the mask.
    // Otherwise a signal could reach that thread and end the process by its default action. A
    // blocked signal stays pending, so one that arrives before sigwait is not lost.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before the thread and kept until main ends, because the thread works on the
    // descriptor taken from it.
    std::optional<vpsim::Pty> pty;
    int fd = -1;
    try {
        if (device.empty()) {
            pty = vpsim::Pty::Open();
            fd = pty->Master();
            // The replay waits for a tester to open the port before it plays.
            if (replay) pty->CloseOwnSlave();
            options.kind = vpsim::ServeOptions::Kind::kPty;
            std::printf("Simulated control unit on %s\n", pty->SlavePath().c_str());
        } else {
            fd = vpsim::OpenSerialDevice(device);
            options.kind = vpsim::ServeOptions::Kind::kDevice;
            std::printf("Simulated control unit on %s\n", device.c_str());
        }
        // Main soon blocks in sigwait. Without the flush, a program reading the path through a
        // pipe would not get it until this one ends.
        std::fflush(stdout);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }

    // ServeOnFd gets this log; a replay does not, so the counts printed at the end stay at zero
    // then.
    auto log = std::make_shared<vpsim::UnitLog>();
    // Written by the unit's thread and read only after the join, which is why it needs no lock.
    std::exception_ptr failure;
    std::jthread unit([&](std::stop_token st) {
        try {
            if (replay) {
                vpsim::FdLine line(fd, options);
                vpsim::ReplayOptions replayOptions;
                // Faults, texts and the other timings of the scenario have no part in a replay.
                replayOptions.autoSyncQuiet = scenario.timing.autoSyncQuiet;
                vpsim::RunReplay(line, *replay, replayOptions, st, nullptr, options.trace);
            } else {
                vpsim::ServeOnFd(fd, scenario, options, st, log);
            }
        } catch (...) {
            // An exception leaving the thread's function would end the process through
            // std::terminate, so it is kept for main to report. A normal return sends no signal:
            // the program then waits on for SIGINT or SIGTERM.
            failure = std::current_exception();
            ::kill(::getpid(), SIGTERM);  // wakes the sigwait below
        }
    });
    int sig = 0;
    // Takes the signal in place of its default action, which is what lets the summary be printed.
    // The number is not looked at; `failure` tells a fault from an ordinary stop.
    sigwait(&stopSignals, &sig);
    unit.request_stop();
    unit.join();
    // Only after the join: until then the thread may still use the descriptor. The
    // pseudo-terminal's is left to `pty`.
    if (!device.empty()) ::close(fd);

    auto s = log->Get();
    std::printf("Dialogues: %zu, unit blocks: %zu, tester blocks: %zu\n", s.syncs,
                s.unitBlocks.size(), s.testerBlocks.size());
    // Rethrown only to get at its message, after the counts have been printed; the exit status is
    // then 2 instead of 0.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    return 0;
}
