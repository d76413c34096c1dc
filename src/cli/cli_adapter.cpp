/*
 * Runs the adapter check for the command line. RunCheckAdapter settles the port, has CheckAdapter
 * test it, prints the result as text or JSON and turns the verdict into the exit code. Its
 * complaints about a missing port go to stderr, so stdout carries nothing but the report.
 * Sentences come from the presentation through the translator, while the JSON's keys and state
 * names are fixed words that do not change with the language.
 */
#include "cli/cli_adapter.h"

#include <cmath>
#include <cstdio>

#include "cli/cli_output.h"
#include "cli/cli_text.h"
#include "cli/output.h"
#include "kline/port_file.h"
#include "presentation/adapter_text.h"

namespace vpdiag::cli {

namespace {

// The shared wording through the command line's translator.
TextLookup Lookup(const TranslateFn& tr) {
    // An empty translator gives an empty lookup; wrapped in the lambda it would look usable and
    // fail when called.
    if (!tr) return {};
    // The lambda holds a copy of tr, so the lookup does not depend on the caller's reference. The
    // views need not end in a zero byte, hence the strings made for c_str().
    return [tr](std::string_view context, std::string_view source) {
        return tr(std::string(context).c_str(), std::string(source).c_str());
    };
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
    return presentation::AdapterCheckText(c, Lookup(tr));
}

// The object is put together by hand: text that varies goes through JsonString for quoting and
// escaping, while fixed words are written with their quotes. A value that is not known becomes
// null, so every key is present in every report.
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
    // Median and maximum have a meaning only if an echo was heard; otherwise the whole object is
    // null rather than two zeros that would read as a very fast adapter.
    out += "  \"echo_delay_ms\": " +
           (c.echo.Heard() ? "{\"median\": " + presentation::AdapterMs(c.echo.MedianMs()) +
                                 ", \"max\": " + presentation::AdapterMs(c.echo.MaxMs()) + "}"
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
    // Tells whether the verdict's text is about the latency timer, apart from the timer's value
    // above, which may be known without this being true.
    out += std::string("  \"latency\": ") + (c.latencyTimer ? "true" : "false") + ",\n";
    // The text names the latency timer in English whatever the language,
    // for a script that looks for it.
    out += "  \"text\": " +
           JsonString((c.latencyTimer ? std::string("latency timer: ") : std::string()) +
                      presentation::AdapterVerdictText(c, Lookup(tr))) +
           "\n}\n";
    return out;
}

// A slow adapter still counts as success. A port that was not opened shares its code with the
// failures RunCheckAdapter meets before the check.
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
    // A port given in the options wins, and the port file is then not read at all, so a file that
    // cannot be read does no harm.
    if (!port) {
        try {
            // Without a file the port stays unset and the message further down is given; an
            // exception while reading is reported with its own text instead.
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
    // Every verdict is printed, kNotOpened included, before the exit code is worked out from the
    // same result, so the two cannot disagree.
    WriteText(stdout, options.json ? AdapterCheckJson(check, tr) : AdapterCheckText(check, tr));
    return AdapterCheckExitCode(check);
}

}  // namespace vpdiag::cli
