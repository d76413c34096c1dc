/*
 * Puts a LinkStatus into the words of one status line. StatusText starts with the state, adds
 * after dashes whichever of the problem, the codes without a button and the modem line refusal
 * apply, and ends with the port and the scheduling after bars. ProblemText and WithoutButtonText
 * return an empty string when they have nothing to say, and StatusText tests for that so that no
 * dash stands alone. Nothing is kept between calls: each text goes through the translators
 * installed at that moment, so a line built before a language switch has to be built again.
 */
#include "app/status_text.h"

#include <QCoreApplication>
#include <QStringList>

#include "port/error_codes.h"
#include "reading/reading.h"

namespace vpdiag {

namespace {

// The texts are marked where they stand (QT_TRANSLATE_NOOP) so that lupdate finds them.
QString Tr(const char* text) { return QCoreApplication::translate("vpdiag::StatusLine", text); }

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new state. A value outside the enumeration gives an empty string, and the line then begins with
// its first separator.
QString StateText(const LinkStatus& s) {
    using State = LinkStatus::State;
    switch (s.state) {
        case State::kClosed:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Port closed"));
        case State::kOpen:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Port open"));
        case State::kWaking:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Waking the unit…"));
        case State::kWaitingSync:
            return Tr(
                QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Waiting for the unit's synchronisation…"));
        // The count fills %1 and the rate %2, so a translation may put them in either order. The
        // rate is rounded to one decimal with a point in every language: 120 blocks at 3.46 per
        // second read "Linked: 120 blocks, 3.5 blocks/s".
        case State::kLinked:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Linked: %1 blocks, %2 blocks/s"))
                .arg(s.blocks)
                .arg(s.blocksPerSecond, 0, 'f', 1);
        case State::kStalled:
            return Tr(
                QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Stalled: no more blocks from the unit"));
        case State::kAdapterLost:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "Adapter lost"));
    }
    return {};
}

// What the link thread was granted, in the system's own terms: Windows'
// time-critical priority and MMCSS are not its real-time priority class.
QString SchedulingText(RealtimeGrant grant) {
    switch (grant) {
        // Both grants read the same on the line; which of the two it was is not shown.
        case RealtimeGrant::kDirect:
        case RealtimeGrant::kRealtimeKit:
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "real-time priority"));
        case RealtimeGrant::kTimeCritical:
            //: Status line, Windows: the link thread's priority.
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "time-critical priority"));
        case RealtimeGrant::kMmcss:
            //: Status line, Windows: the link thread joined the multimedia class scheduler.
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "MMCSS"));
        case RealtimeGrant::kTimeCriticalMmcss:
            //: Status line, Windows: the time-critical priority and the multimedia class
            //: scheduler both.
            return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "time-critical priority, MMCSS"));
        // Leaves the switch for the text below it, which also serves a value outside the
        // enumeration, so this part of the line is never blank.
        case RealtimeGrant::kNone:
            break;
    }
    return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "normal priority"));
}

}  // namespace

// Each cause but kOther has a fixed sentence that names the remedy or the things to check. The
// state is not looked at here, so the caller gets the cause whatever state the link is in.
QString ProblemText(const LinkStatus& s) {
    using Problem = LinkStatus::Problem;
    switch (s.problem) {
        case Problem::kNone:
            return {};
        case Problem::kNoSync:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "No answer from the unit. Is the ignition on? Are pins 6 (ground), 7 (+12 V) "
                "and 9 (K-line) connected? Is the adapter plugged in, and is this its port?"));
        case Problem::kPermission:
            return Tr(
                QT_TRANSLATE_NOOP("vpdiag::StatusLine",
                                  "Permission denied: add your user to the group dialout "
                                  "(sudo usermod -aG dialout $USER), then log out and in again."));
        case Problem::kBusy:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "The port is busy: another program holds it. Close that program."));
        case Problem::kNoDevice:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "No such port: plug the adapter in, or choose its port in the menu."));
        case Problem::kAdapterLost:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "The adapter went away. Plug it back in and press Start communication."));
        case Problem::kNoEcho:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "No echo: the adapter does not echo the tester's bytes, or the K-line is not "
                "wired."));
        case Problem::kComplementsWrong:
            return Tr(QT_TRANSLATE_NOOP(
                "vpdiag::StatusLine",
                "The unit's answers do not match: check the K-line wiring, the ground and "
                "the adapter."));
        // The one problem without a sentence of its own: its words come from the status's detail
        // and detailCode, which the other cases ignore.
        case Problem::kOther:
            return QString::fromStdString(WithSystemText(s.detail, s.detailCode));
    }
    return {};
}

QString WithoutButtonText(const std::vector<std::uint8_t>& codes) {
    // Without this the sentence would end in an empty list, and StatusText would append it to each
    // line.
    if (codes.empty()) return {};
    QStringList list;
    // The codes keep the order they came in, and a code given twice is listed twice.
    for (const std::uint8_t code : codes) list << QString::fromStdString(FaultCodeText(code));
    //: Status line: the unit's fault answer held codes outside the buttons
    //: (another code, or a record past the 15th); %1 lists them, e.g. "0x60, 0xFF".
    return Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine",
                                "The unit holds fault codes this tool has no button for: %1"))
        .arg(list.join(QStringLiteral(", ")));
}

// With the port open, no problem and no codes, the port "COM3" described as "USB Serial" and no
// grant, the result is "Port open | COM3 (USB Serial) | normal priority".
QString StatusText(const LinkStatus& s, const QString& portDescription,
                   const std::vector<std::uint8_t>& withoutButton) {
    // An empty port name is replaced by words, so the middle part between the bars is always
    // filled.
    QString port = s.port.empty() ? Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine", "no port"))
                                  : QString::fromStdString(s.port);
    if (!portDescription.isEmpty()) port += QStringLiteral(" (") + portDescription + ')';
    const QString scheduling = SchedulingText(s.realtime);
    QString text = StateText(s);
    const QString problem = ProblemText(s);
    if (!problem.isEmpty()) text += QStringLiteral(" — ") + problem;
    const QString held = WithoutButtonText(withoutButton);
    if (!held.isEmpty()) text += QStringLiteral(" — ") + held;
    // Zero means that nothing was refused; another value is itself the error number put into the
    // text. This comes in addition to a problem, not instead of it, since both can hold at once.
    if (s.modemLinesRefused != 0) {
        //: Status line: the serial port refused to clear its modem lines; %1
        //: is the system's error number. The K-line dialogue goes on.
        text += QStringLiteral(" — ") +
                Tr(QT_TRANSLATE_NOOP("vpdiag::StatusLine",
                                     "The port does not take DTR and RTS (error %1): they stay "
                                     "as the adapter has them."))
                    .arg(s.modemLinesRefused);
    }
    return text + QStringLiteral(" | ") + port + QStringLiteral(" | ") + scheduling;
}

}  // namespace vpdiag
