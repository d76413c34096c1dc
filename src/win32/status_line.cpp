/*
 * Composes the status line from one LinkStatus, keeping nothing between calls. StatusText starts
 * with the state, adds the problem, the codes without a button and a refusal of the modem lines
 * where there are any, and ends with port and scheduling. Helpers return an empty string for
 * "nothing to say", and the caller then leaves out the separator too. Fixed wording goes through T
 * first, and Arg puts values in afterwards, so a translation is looked up with its place marks
 * intact.
 */
#include "win32/status_line.h"

#include <cstdio>
#include <string_view>

#include "port/error_codes.h"
#include "reading/reading.h"
#include "win32/i18n.h"

namespace vpdiag::win32 {

namespace {

std::string T(const char* text) { return Tr("vpdiag::StatusLine", text); }

// `format` with its place `mark` ("%1") filled in.
std::string Arg(const std::string& format, std::string_view mark, const std::string& value) {
    // Only the first occurrence is replaced. A text without the mark comes back unchanged, so the
    // value is dropped rather than reported as an error.
    const std::size_t at = format.find(mark);
    if (at == std::string::npos) return format;
    std::string out(format, 0, at);
    out += value;
    out.append(format, at + mark.size());
    return out;
}

std::string StateText(const LinkStatus& s) {
    using State = LinkStatus::State;
    switch (s.state) {
        case State::kClosed:
            return T("Port closed");
        case State::kOpen:
            return T("Port open");
        case State::kWaking:
            return T("Waking the unit…");
        case State::kWaitingSync:
            return T("Waiting for the unit's synchronisation…");
        case State::kLinked: {
            char rate[32];
            // One decimal place; snprintf cuts an overlong number to fit the buffer instead of
            // writing past it.
            std::snprintf(rate, sizeof rate, "%.1f", s.blocksPerSecond);
            // With 120 blocks at 8.3 per second this reads "Linked: 120 blocks, 8.3 blocks/s".
            // Each mark is searched for by itself, so a translation may put %2 before %1. The
            // inner call inserts only a number, which cannot contain a "%2" for the outer one to
            // find.
            return Arg(Arg(T("Linked: %1 blocks, %2 blocks/s"), "%1", std::to_string(s.blocks)),
                       "%2", rate);
        }
        case State::kStalled:
            return T("Stalled: no more blocks from the unit");
        case State::kAdapterLost:
            return T("Adapter lost");
    }
    // Reached only by a state that has no case above.
    return {};
}

// What the link thread was granted, in the system's own terms: Windows'
// time-critical priority and MMCSS are not its real-time priority class.
std::string SchedulingText(RealtimeGrant grant) {
    switch (grant) {
        case RealtimeGrant::kDirect:
        case RealtimeGrant::kRealtimeKit:
            return T("real-time priority");
        case RealtimeGrant::kTimeCritical:
            return T("time-critical priority");
        case RealtimeGrant::kMmcss:
            return T("MMCSS");
        case RealtimeGrant::kTimeCriticalMmcss:
            return T("time-critical priority, MMCSS");
        case RealtimeGrant::kNone:
            break;
    }
    // kNone breaks out to here, and so would a grant without a case of its own.
    return T("normal priority");
}

}  // namespace

std::string ProblemText(const LinkStatus& s) {
    using Problem = LinkStatus::Problem;
    switch (s.problem) {
        case Problem::kNone:
            return {};
        case Problem::kNoSync:
            return T(
                "No answer from the unit. Is the ignition on? Are pins 6 (ground), 7 (+12 V) "
                "and 9 (K-line) connected? Is the adapter plugged in, and is this its port?");
        case Problem::kPermission:
        case Problem::kBusy:
            // On Windows a port that another program holds refuses with
            // "access denied": both mean the same here.
            return T("The port is busy: another program holds it. Close that program.");
        case Problem::kNoDevice:
            return T("No such port: plug the adapter in, or choose its port in the menu.");
        case Problem::kAdapterLost:
            return T("The adapter went away. Plug it back in and press Start communication.");
        case Problem::kNoEcho:
            return T(
                "No echo: the adapter does not echo the tester's bytes, or the K-line is not "
                "wired.");
        case Problem::kComplementsWrong:
            return T(
                "The unit's answers do not match: check the K-line wiring, the ground and "
                "the adapter.");
        case Problem::kOther:
            // The one case whose words come from the status itself: its detail is translated, then
            // combined with the system's text for detailCode.
            return WithSystemText(TranslatedError(s.detail), s.detailCode);
    }
    return {};
}

std::string WithoutButtonText(const std::vector<std::uint8_t>& codes) {
    if (codes.empty()) return {};
    std::string list;
    for (const std::uint8_t code : codes) {
        // The comma goes in front of each code but the first, so three codes get two commas and
        // none trails.
        if (!list.empty()) list += ", ";
        list += FaultCodeText(code);
    }
    return Arg(T("The unit holds fault codes this tool has no button for: %1"), "%1", list);
}

std::string StatusText(const LinkStatus& s, const std::vector<std::uint8_t>& withoutButton) {
    const std::string port = s.port.empty() ? T("no port") : s.port;
    const std::string scheduling = SchedulingText(s.realtime);
    std::string text = StateText(s);
    const std::string problem = ProblemText(s);
    if (!problem.empty()) text += " — " + problem;
    const std::string held = WithoutButtonText(withoutButton);
    if (!held.empty()) text += " — " + held;
    // Any value but 0 is an error number, and it is reported even when the status has no problem,
    // since the two are separate fields.
    if (s.modemLinesRefused != 0) {
        text += " — " + Arg(T("The port does not take DTR and RTS (error %1): they stay as the "
                              "adapter has them."),
                            "%1", std::to_string(s.modemLinesRefused));
    }
    // Port and scheduling are present in every line. A closed link with no problem, no port name
    // and no grant reads "Port closed | no port | normal priority" in English.
    return text + " | " + port + " | " + scheduling;
}

}  // namespace vpdiag::win32
