#include "presentation/status_text.h"

#include <cstdio>

#include "i18n/texts.h"
#include "port/error_codes.h"
#include "reading/reading.h"

namespace vpdiag::presentation {

namespace {

constexpr char kContext[] = "vpdiag::StatusLine";

std::string StateText(const LinkStatus& s, const Translate& tr) {
    using State = LinkStatus::State;
    switch (s.state) {
        case State::kClosed:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "Port closed"));
        case State::kOpen:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "Port open"));
        case State::kWaking:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "Waking the unit…"));
        case State::kWaitingSync:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine",
                                                      "Waiting for the unit's synchronisation…"));
        case State::kLinked: {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f", s.blocksPerSecond);
            return ArgText(
                ArgText(tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine",
                                                           "Linked: %1 blocks, %2 blocks/s")),
                        std::to_string(s.blocks)),
                rate);
        }
        case State::kStalled:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine",
                                                      "Stalled: no more blocks from the unit"));
        case State::kAdapterLost:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "Adapter lost"));
    }
    return {};
}

// What the link thread was granted, in the system's own terms: Windows'
// time-critical priority and MMCSS are not its real-time priority class.
std::string SchedulingText(RealtimeGrant grant, const Translate& tr) {
    switch (grant) {
        case RealtimeGrant::kDirect:
        case RealtimeGrant::kRealtimeKit:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "real-time priority"));
        case RealtimeGrant::kTimeCritical:
            //: Status line, Windows: the link thread's priority.
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "time-critical priority"));
        case RealtimeGrant::kMmcss:
            //: Status line, Windows: the link thread joined the multimedia class scheduler.
            return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "MMCSS"));
        case RealtimeGrant::kTimeCriticalMmcss:
            //: Status line, Windows: the time-critical priority and the multimedia class
            //: scheduler both.
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "time-critical priority, MMCSS"));
        case RealtimeGrant::kNone:
            break;
    }
    return tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "normal priority"));
}

// A fixed cause's first words, up to its first full stop or colon: what the
// line keeps of it when the remedy does not fit.
std::string Headline(const std::string& problem) {
    for (std::size_t at = 0; at + 1 < problem.size(); ++at) {
        if ((problem[at] == '.' || problem[at] == ':') && problem[at + 1] == ' ')
            return problem.substr(0, at);
    }
    return problem;
}

}  // namespace

bool LateEchoesNamed(const LinkStatus& s) {
    // A latency timer makes most echoes late; one late echo alone may be a
    // busy computer's.
    return s.lateEchoes >= kLateEchoesNamed && s.echoDelayMs > 5.0;
}

std::string ProblemText(const LinkStatus& s, const Translate& tr) {
    using Problem = LinkStatus::Problem;
    switch (s.problem) {
        case Problem::kNone:
            return {};
        case Problem::kNoSync:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "No answer from the unit. Is the ignition on? Are pins 6 (ground), 7 "
                          "(+12 V) and 9 (K-line) connected? Is the adapter plugged in, and is "
                          "this its port?"));
        case Problem::kNoWake:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "No answer from the unit: the adapter echoes, but the unit did not "
                          "answer the wake-up. Is the ignition on? Are pins 6 (ground), 7 "
                          "(+12 V) and 9 (K-line) connected? Some adapters send no break "
                          "(copies of PL2303 and CH340 chips): try another adapter."));
        case Problem::kNoPower:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "No answer from the unit, and no echo: the adapter's K-line side has no "
                          "+12 V on pin 7, or it is not a K-line adapter. Are pins 6 (ground), 7 "
                          "(+12 V) and 9 (K-line) connected, and is this the adapter's port?"));
        case Problem::kPermission:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "Permission denied: add your user to the group dialout "
                          "(sudo usermod -aG dialout $USER), then log out and in again."));
        case Problem::kBusy:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "The port is busy: another program holds it. Close that program."));
        case Problem::kNoDevice:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "No such port: plug the adapter in, or choose its port in the menu."));
        case Problem::kAdapterLost:
            return tr(kContext,
                      VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::StatusLine",
                          "The adapter went away. Plug it back in and press Start communication."));
        case Problem::kNoEcho:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP(
                                    "vpdiag::StatusLine",
                                    "No echo: the adapter does not echo the tester's bytes, or the "
                                    "K-line is not wired."));
        case Problem::kComplementsWrong:
            return tr(kContext, VPDIAG_TRANSLATE_NOOP(
                                    "vpdiag::StatusLine",
                                    "The unit's answers do not match: check the K-line wiring, the "
                                    "ground and the adapter."));
        case Problem::kOther:
            // A failing step's own words, translated as the error box shows
            // them, and the system's words for its number where it has any.
            return WithSystemText(TranslatedErrorText(tr, s.detail), s.detailCode);
    }
    return {};
}

std::string WithoutButtonText(const std::vector<std::uint8_t>& codes, const Translate& tr) {
    if (codes.empty()) return {};
    std::string list;
    for (const std::uint8_t code : codes) {
        if (!list.empty()) list += ", ";
        list += FaultCodeText(code);
    }
    //: Status line: the unit's fault answer held codes outside the buttons
    //: (another code, or a record past the 15th); %1 lists them, e.g. "0x60, 0xFF".
    static constexpr char kHeld[] = VPDIAG_TRANSLATE_NOOP(
        "vpdiag::StatusLine", "The unit holds fault codes this tool has no button for: %1");
    return ArgText(tr(kContext, kHeld), list);
}

StatusLine StatusText(const StatusFacts& facts, const Translate& tr,
                      const std::string& takenByBrltty) {
    const LinkStatus& s = facts.status;
    std::string port = s.port.empty()
                           ? tr(kContext, VPDIAG_TRANSLATE_NOOP("vpdiag::StatusLine", "no port"))
                           : s.port;
    if (!facts.portDescription.empty()) port += " (" + facts.portDescription + ")";
    const std::string scheduling = SchedulingText(s.realtime, tr);
    const std::string state = StateText(s, tr);
    const std::string problem = ProblemText(s, tr);
    std::string notes;
    const std::string held = WithoutButtonText(facts.withoutButton, tr);
    if (!held.empty()) notes += " — " + held;
    std::string lineNotes = notes;
    if (!takenByBrltty.empty()) {
        //: Status line: %1 is the adapter's device, gone right after it
        //: appeared; brltty (a braille display driver) is installed.
        static constexpr char kBrltty[] = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::StatusLine",
            "%1 went away right after it appeared, likely taken by brltty. brltty, installed "
            "here, takes CH340 and CP210x adapters for braille displays. If you use no braille "
            "display, remove it (sudo apt remove brltty) and plug the adapter in again.");
        const std::string taken = ArgText(tr(kContext, kBrltty), takenByBrltty);
        notes += " — " + taken;
        lineNotes += " — " + Headline(taken);
    }
    if (LateEchoesNamed(s)) {
        //: Status line: the echoes of the tester's bytes come late; %1 is the
        //: largest delay of the last 50 in ms. A USB adapter's latency timer
        //: (FTDI: 16 ms by default) is the likely cause.
        static constexpr char kLate[] = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::StatusLine",
            "Echoes up to %1 ms late, likely from the adapter's latency timer. Set it to 1 ms: on "
            "Windows in Device Manager, the adapter's Port Settings, Advanced, Latency Timer, then "
            "plug it in again; on Linux this tool sets it through the driver's low-latency flag "
            "where the driver lets it (vpdiag-cli check-adapter says whether it did).");
        char ms[16];
        std::snprintf(ms, sizeof ms, "%.0f", s.echoDelayMs);
        const std::string late = ArgText(tr(kContext, kLate), ms);
        notes += " — " + late;
        lineNotes += " — " + Headline(late);
    }
    // Named from the start, before any echo came late; once echoes are late
    // the measured delay says it.
    if (facts.latencyTimerMs && *facts.latencyTimerMs > kLatencyTimerNamedMs &&
        !LateEchoesNamed(s)) {
        //: Status line, Windows: the FTDI adapter's latency timer setting (%1,
        //: in ms; 16 by default) holds each received byte that long.
        static constexpr char kTimer[] = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::StatusLine",
            "The adapter's latency timer is set to %1 ms: the unit's answers may come too late "
            "and the dialogue break off. Set it to 1 ms in Device Manager, the adapter's Port "
            "Settings, Advanced, Latency Timer, then plug the adapter in again.");
        const std::string timer =
            ArgText(tr(kContext, kTimer), std::to_string(*facts.latencyTimerMs));
        notes += " — " + timer;
        lineNotes += " — " + Headline(timer);
    }
    if (s.modemLinesRefused != 0) {
        //: Status line: the serial port refused to clear its modem lines; %1
        //: is the system's error number. The K-line dialogue goes on.
        static constexpr char kModemLines[] = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::StatusLine",
            "The port does not take DTR and RTS (error %1): they stay as the adapter has them.");
        const std::string modem =
            " — " + ArgText(tr(kContext, kModemLines), std::to_string(s.modemLinesRefused));
        notes += modem;
        lineNotes += modem;
    }
    const std::string tail = " | " + port + " | " + scheduling;
    StatusLine out;
    out.full = state + (problem.empty() ? "" : " — " + problem) + notes + tail;
    const std::string cause =
        s.problem == LinkStatus::Problem::kOther ? problem : Headline(problem);
    out.line = state + (cause.empty() ? "" : " — " + cause) + lineNotes + tail;
    return out;
}

}  // namespace vpdiag::presentation
