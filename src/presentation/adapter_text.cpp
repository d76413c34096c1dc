/*
 * Turns the result of an adapter check into translated text for the user. AdapterCheckText goes
 * through the findings in a fixed order, adds one line for each that applies, and ends with the
 * paragraph from AdapterVerdictText, which can also be asked for alone. Each sentence is looked up
 * through Tr as a whole, with its placeholders still in it, and ArgText puts the values in
 * afterwards, so a translation can move them. Nothing is measured or kept here: the text depends
 * on the check and the lookup passed in.
 */
#include "presentation/adapter_text.h"

#include <cstdio>

namespace vpdiag::presentation {

namespace {

// Tr looks up under this context, while the markers below spell it out as a literal. The two must
// stay equal, or a marked text is looked up under a context it was not marked with.
constexpr char kContext[] = "vpdiag::CheckAdapter";

// With an empty lookup the English source text itself is returned, so the report can be made
// without translations.
std::string Tr(const TextLookup& tr, const char* source) {
    return tr ? tr(kContext, source) : std::string(source);
}

}  // namespace

// Rounds to one decimal: 12.34 gives "12.3" and 0.04 gives "0.0". snprintf keeps within the
// buffer, so an absurdly large value is cut, not written past the end.
std::string AdapterMs(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    return buf;
}

// The returned paragraph has no line end; AdapterCheckText adds it.
std::string AdapterVerdictText(const AdapterCheck& c, const TextLookup& tr) {
    using V = AdapterCheck::Verdict;
    switch (c.verdict) {
        case V::kWorking:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                "The adapter works: its echo comes back equal "
                                                "and within a few milliseconds."));
        case V::kSlow:
            // Both texts name the same largest delay; only the remedy differs, as the latency
            // timer advice helps only where that timer is the cause.
            if (c.latencyTimer)
                //: %1: the largest echo delay in ms.
                return ArgText(
                    Tr(tr, VPDIAG_TRANSLATE_NOOP(
                               "vpdiag::CheckAdapter",
                               "Warning: the echo comes back up to %1 ms late. The "
                               "adapter's latency timer holds what it receives, and the "
                               "dialogue may break off. Set the latency timer to 1 ms: on "
                               "Windows in Device Manager, the adapter's Port Settings, "
                               "Advanced, Latency Timer, then plug it in again; on Linux "
                               "this tool asks the driver for it (the low-latency flag), "
                               "or write 1 to /sys/bus/usb-serial/devices/ttyUSB0/"
                               "latency_timer as root.")),
                    AdapterMs(c.echo.MaxMs()));
            //: %1: the largest echo delay in ms.
            return ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP(
                                      "vpdiag::CheckAdapter",
                                      "Warning: the echo comes back up to %1 ms late, and the "
                                      "dialogue may break off. Try another USB port or adapter.")),
                           AdapterMs(c.echo.MaxMs()));
        case V::kNoEcho:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP(
                              "vpdiag::CheckAdapter",
                              "No echo: the adapter's K-line side has no +12 V on pin 7, or it "
                              "is not a K-line adapter. Check pin 7 (+12 V) and pin 6 (ground), "
                              "and that this is the adapter's port."));
        case V::kWrongEcho:
            return Tr(tr, VPDIAG_TRANSLATE_NOOP(
                              "vpdiag::CheckAdapter",
                              "The echo differs from what was written: the adapter does not keep "
                              "9600 baud, 8 data bits, even parity. Try another adapter."));
        // Leaves the switch for the return below it, which gives the port's own error.
        case V::kNotOpened:
            break;
    }
    //: %1: the port's error.
    return ArgText(
        Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter", "The port did not open: %1")),
        c.openError);
}

std::string AdapterCheckText(const AdapterCheck& c, const TextLookup& tr) {
    std::string out;
    // Without an open port there are no findings to list, so the verdict with the open error is
    // the whole report.
    if (!c.opened) return AdapterVerdictText(c, tr) + "\n";
    //: %1: the port's name.
    out += ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter", "Port %1 opened")), c.port);
    if (!c.driver.empty())
        //: %1: the driver's name, e.g. ftdi_sio.
        out += " " + ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter", "(driver %1)")),
                             c.driver);
    // Ended only here, because the driver's name, when known, belongs on the port's line.
    out += "\n";
    //: %1 of %2 bytes written came back.
    out += ArgText(ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                        "Echo: %1 of %2 bytes came back")),
                           std::to_string(c.echo.echoed)),
                   std::to_string(c.echo.written));
    // Continues the count's line. When nothing was heard there is nothing to compare, and the
    // count stands alone.
    if (c.echo.Heard())
        out += c.echo.equal ? Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                           ", equal to what was written"))
                            : Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                           ", different from what was written"));
    out += "\n";
    // No echo means no delays, so the line is left out. The inner ArgText fills in the median, the
    // outer one the largest: 2.04 and 3.5 read "median 2.0 ms, largest 3.5 ms".
    if (c.echo.Heard())
        out += ArgText(
                   ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                        "Echo delay: median %1 ms, largest %2 ms")),
                           AdapterMs(c.echo.MedianMs())),
                   AdapterMs(c.echo.MaxMs())) +
               "\n";
    // Any result other than kAccepted is reported as refused, with breakError as its number.
    if (c.breakResult == AdapterCheck::Break::kAccepted)
        out +=
            Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter", "Break: accepted by the driver")) +
            "\n";
    else
        //: %1: the system's error number.
        out += ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                    "Break: refused by the driver (error %1)")),
                       std::to_string(c.breakError)) +
               "\n";
    // Whether the flag was set now or before makes no difference to the reader, so both share a
    // line. There is no default: a new value needs its own case, or the report says nothing about
    // it.
    switch (c.lowLatency) {
        case Transport::LowLatency::kSet:
        case Transport::LowLatency::kAlreadySet:
            out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter", "Low-latency flag: set")) +
                   "\n";
            break;
        case Transport::LowLatency::kRefused:
            out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                "Low-latency flag: refused by the driver")) +
                   "\n";
            break;
        case Transport::LowLatency::kNotApplicable:
            out += Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                "Low-latency flag: does not apply here")) +
                   "\n";
            break;
    }
    // Asks whether a setting was found, not whether it is nonzero: a value of 0 would still be
    // printed.
    if (c.latencyTimerMs)
        //: %1: the FTDI adapter's LatencyTimer setting in ms (Windows registry).
        out += ArgText(Tr(tr, VPDIAG_TRANSLATE_NOOP("vpdiag::CheckAdapter",
                                                    "Latency timer of the FTDI adapter: %1 ms")),
                       std::to_string(*c.latencyTimerMs)) +
               "\n";
    return out + AdapterVerdictText(c, tr) + "\n";
}

}  // namespace vpdiag::presentation
