#include "cli/cli_adapter.h"

#include <cmath>
#include <cstdio>

#include "cli/cli_output.h"
#include "cli/cli_text.h"
#include "cli/output.h"
#include "kline/port_file.h"

namespace vpdiag::cli {

namespace {

constexpr char kContext[] = "vpdiag::cli::CheckAdapter";

std::string Tr(const TranslateFn& tr, const char* source) {
    return tr ? tr(kContext, source) : std::string(source);
}

std::string Ms(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    return buf;
}

std::string Verdict(const AdapterCheck& c, const TranslateFn& tr) {
    using V = AdapterCheck::Verdict;
    switch (c.verdict) {
        case V::kWorking:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "The adapter works: its echo comes back equal "
                                                "and within a few milliseconds."));
        case V::kSlow:
            if (c.latencyTimer)
                //: %1: the largest echo delay in ms.
                return Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP(
                                      "vpdiag::cli::CheckAdapter",
                                      "Warning: the echo comes back up to %1 ms late. The "
                                      "adapter's latency timer holds what it receives, and the "
                                      "dialogue may break off. Set the latency timer to 1 ms: on "
                                      "Windows in Device Manager, the adapter's Port Settings, "
                                      "Advanced, Latency Timer, then plug it in again; on Linux "
                                      "this tool asks the driver for it (the low-latency flag), "
                                      "or write 1 to /sys/bus/usb-serial/devices/ttyUSB0/"
                                      "latency_timer as root.")),
                           Ms(c.echo.MaxMs()));
            //: %1: the largest echo delay in ms.
            return Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP(
                                  "vpdiag::cli::CheckAdapter",
                                  "Warning: the echo comes back up to %1 ms late, and the "
                                  "dialogue may break off. Try another USB port or adapter.")),
                       Ms(c.echo.MaxMs()));
        case V::kNoEcho:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP(
                              "vpdiag::cli::CheckAdapter",
                              "No echo: the adapter's K-line side has no +12 V on pin 7, or it "
                              "is not a K-line adapter. Check pin 7 (+12 V) and pin 6 (ground), "
                              "and that this is the adapter's port."));
        case V::kWrongEcho:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP(
                              "vpdiag::cli::CheckAdapter",
                              "The echo differs from what was written: the adapter does not keep "
                              "9600 baud, 8 data bits, even parity. Try another adapter."));
        case V::kNotOpened:
            break;
    }
    //: %1: the port's error.
    return Arg(
        Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter", "The port did not open: %1")),
        c.openError);
}

const char* LowLatencyName(Transport::LowLatency l) {
    switch (l) {
        case Transport::LowLatency::kSet:
            return "set";
        case Transport::LowLatency::kAlreadySet:
            return "already-set";
        case Transport::LowLatency::kRefused:
            return "refused";
        case Transport::LowLatency::kNotApplicable:
            break;
    }
    return "n/a";
}

const char* VerdictName(AdapterCheck::Verdict v) {
    switch (v) {
        case AdapterCheck::Verdict::kWorking:
            return "working";
        case AdapterCheck::Verdict::kSlow:
            return "slow";
        case AdapterCheck::Verdict::kNoEcho:
            return "no-echo";
        case AdapterCheck::Verdict::kWrongEcho:
            return "wrong-echo";
        case AdapterCheck::Verdict::kNotOpened:
            break;
    }
    return "not-opened";
}

}  // namespace

std::string AdapterCheckText(const AdapterCheck& c, const TranslateFn& tr) {
    std::string out;
    if (!c.opened) return Verdict(c, tr) + "\n";
    //: %1: the port's name.
    out +=
        Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter", "Port %1 opened")), c.port);
    if (!c.driver.empty())
        //: %1: the driver's name, e.g. ftdi_sio.
        out += " " + Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter", "(driver %1)")),
                         c.driver);
    out += "\n";
    //: %1 of %2 bytes written came back.
    out += Arg(Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "Echo: %1 of %2 bytes came back")),
                   std::to_string(c.echo.echoed)),
               std::to_string(c.echo.written));
    if (c.echo.Heard())
        out += c.echo.equal ? Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                           ", equal to what was written"))
                            : Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                           ", different from what was written"));
    out += "\n";
    if (c.echo.Heard())
        out += Arg(Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                    "Echo delay: median %1 ms, largest %2 ms")),
                       Ms(c.echo.MedianMs())),
                   Ms(c.echo.MaxMs())) +
               "\n";
    if (c.breakResult == AdapterCheck::Break::kAccepted)
        out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                            "Break: accepted by the driver")) +
               "\n";
    else
        //: %1: the system's error number.
        out += Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "Break: refused by the driver (error %1)")),
                   std::to_string(c.breakError)) +
               "\n";
    switch (c.lowLatency) {
        case Transport::LowLatency::kSet:
        case Transport::LowLatency::kAlreadySet:
            out += Tr(tr,
                      VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter", "Low-latency flag: set")) +
                   "\n";
            break;
        case Transport::LowLatency::kRefused:
            out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "Low-latency flag: refused by the driver")) +
                   "\n";
            break;
        case Transport::LowLatency::kNotApplicable:
            out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "Low-latency flag: does not apply here")) +
                   "\n";
            break;
    }
    if (c.latencyTimerMs)
        //: %1: the FTDI adapter's LatencyTimer setting in ms (Windows registry).
        out += Arg(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::cli::CheckAdapter",
                                                "Latency timer of the FTDI adapter: %1 ms")),
                   std::to_string(*c.latencyTimerMs)) +
               "\n";
    return out + Verdict(c, tr) + "\n";
}

std::string AdapterCheckJson(const AdapterCheck& c, const TranslateFn& tr) {
    std::string out = "{\n";
    out += "  \"port\": " + JsonString(c.port) + ",\n";
    out += std::string("  \"opened\": ") + (c.opened ? "true" : "false") + ",\n";
    out +=
        "  \"driver\": " + (c.driver.empty() ? std::string("null") : JsonString(c.driver)) + ",\n";
    out += std::string("  \"echo\": ") + (c.echo.Heard() ? "true" : "false") + ",\n";
    // Nothing came back: nothing to compare, neither equal nor different.
    out += std::string("  \"echo_equal\": ") +
           (!c.echo.Heard() ? "null"
            : c.echo.equal  ? "true"
                            : "false") +
           ",\n";
    out += "  \"bytes_written\": " + std::to_string(c.echo.written) + ",\n";
    out += "  \"echoes\": " + std::to_string(c.echo.echoed) + ",\n";
    out += "  \"echo_delay_ms\": " +
           (c.echo.Heard()
                ? "{\"median\": " + Ms(c.echo.MedianMs()) + ", \"max\": " + Ms(c.echo.MaxMs()) + "}"
                : std::string("null")) +
           ",\n";
    out += std::string("  \"break\": \"") +
           (c.breakResult == AdapterCheck::Break::kAccepted  ? "accepted"
            : c.breakResult == AdapterCheck::Break::kRefused ? "refused"
                                                             : "not-tried") +
           "\",\n";
    out += std::string("  \"low_latency\": \"") + LowLatencyName(c.lowLatency) + "\",\n";
    out += "  \"latency_timer_ms\": " +
           (c.latencyTimerMs ? std::to_string(*c.latencyTimerMs) : std::string("null")) + ",\n";
    out += std::string("  \"verdict\": \"") + VerdictName(c.verdict) + "\",\n";
    out += std::string("  \"latency\": ") + (c.latencyTimer ? "true" : "false") + ",\n";
    // The text names the latency timer in English whatever the language,
    // for a script that looks for it.
    out += "  \"text\": " +
           JsonString((c.latencyTimer ? std::string("latency timer: ") : std::string()) +
                      Verdict(c, tr)) +
           "\n}\n";
    return out;
}

int AdapterCheckExitCode(const AdapterCheck& c) {
    switch (c.verdict) {
        case AdapterCheck::Verdict::kWorking:
        case AdapterCheck::Verdict::kSlow:
            return 0;
        case AdapterCheck::Verdict::kNoEcho:
            return 2;
        case AdapterCheck::Verdict::kWrongEcho:
            return 1;
        case AdapterCheck::Verdict::kNotOpened:
            break;
    }
    return kExitPortError;
}

int RunCheckAdapter(const Options& options, const TransportFactory& factory,
                    const TranslateFn& tr) {
    std::optional<std::string> port = options.port;
    if (!port) {
        try {
            if (const auto text = ReadPortFile()) port = FirstLine(*text);
        } catch (const std::exception& e) {
            WriteText(stderr, std::string("vpdiag-cli: ") + e.what() + "\n");
            return kExitPortError;
        }
    }
    if (!port) {
        WriteText(stderr, "vpdiag-cli: no port given (--port) and no port.ini\n");
        return kExitPortError;
    }
    const AdapterCheck check = CheckAdapter(*port, factory, SystemClock());
    WriteText(stdout, options.json ? AdapterCheckJson(check, tr) : AdapterCheckText(check, tr));
    return AdapterCheckExitCode(check);
}

}  // namespace vpdiag::cli
