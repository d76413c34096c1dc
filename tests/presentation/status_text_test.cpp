// The status line's words: the state, a failure's cause (in a few words on
// the line, whole in the full text), the port with its adapter, the scheduling.
#include "presentation/status_text.h"
#include "source_texts.h"

#include <gtest/gtest.h>

namespace vpdiag::presentation {
namespace {

using State = LinkStatus::State;
using Problem = LinkStatus::Problem;

struct StatusCase {
    const char* name;
    LinkStatus status;
    std::string line;
    std::string fullHas;  // a piece only the full text holds
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

LinkStatus With(State state, Problem problem = Problem::kNone, std::string detail = {}) {
    LinkStatus s;
    s.state = state;
    s.problem = problem;
    s.port = "COM1";
    s.detail = std::move(detail);
    return s;
}

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, LineKeepsTheCauseFullTextTheRemedy) {
    const StatusCase& c = GetParam();
    const StatusLine text = StatusText({c.status, "", {}, {}}, AsSpecified);
    EXPECT_EQ(text.line, c.line);
    EXPECT_NE(text.full.find(c.fullHas), std::string::npos) << text.full;
    EXPECT_EQ(text.full.rfind(" | COM1 | normal priority"), text.full.size() - 25);
}

LinkStatus Linked() {
    LinkStatus s = With(State::kLinked);
    s.blocks = 42;
    s.blocksPerSecond = 9.14;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StatusTextTest,
    ::testing::Values(
        StatusCase{"open", With(State::kOpen), "Port open | COM1 | normal priority", "Port open"},
        StatusCase{"linked", Linked(), "Linked: 42 blocks, 9.1 blocks/s | COM1 | normal priority",
                   "Linked"},
        StatusCase{"no_sync", With(State::kWaitingSync, Problem::kNoSync),
                   "Waiting for the unit's synchronisation… — No answer from the unit | COM1 | "
                   "normal priority",
                   "Is the ignition on?"},
        // After a wake-up without an answer, whether the adapter echoed.
        StatusCase{"no_wake", With(State::kOpen, Problem::kNoWake),
                   "Port open — No answer from the unit | COM1 | normal priority",
                   "Some adapters send no break"},
        StatusCase{"no_power", With(State::kOpen, Problem::kNoPower),
                   "Port open — No answer from the unit, and no echo | COM1 | normal priority",
                   "no +12 V on pin 7"},
        StatusCase{"no_echo", With(State::kStalled, Problem::kNoEcho),
                   "Stalled: no more blocks from the unit — No echo | COM1 | normal priority",
                   "the K-line is not wired"},
        StatusCase{"adapter_lost", With(State::kAdapterLost, Problem::kAdapterLost),
                   "Adapter lost — The adapter went away | COM1 | normal priority",
                   "Plug it back in"},
        StatusCase{"permission", With(State::kClosed, Problem::kPermission),
                   "Port closed — Permission denied | COM1 | normal priority", "usermod"},
        // A failing step keeps its own words whole, colon or not.
        StatusCase{
            "other",
            With(State::kClosed, Problem::kOther, "Unable to open com port (win error code: 5)"),
            "Port closed — Unable to open com port (win error code: 5) | COM1 | normal "
            "priority",
            "(win error code: 5)"}));

TEST(StatusTextTest, NotesTheAdapterHeldCodesAndModemLines) {
    LinkStatus s = Linked();
    s.modemLinesRefused = 87;
    s.realtime = RealtimeGrant::kDirect;
    const StatusLine text = StatusText({s, "FT232R USB UART", {0x60, 0x4F}, {}}, AsSpecified);
    EXPECT_EQ(text.line,
              "Linked: 42 blocks, 9.1 blocks/s — The unit holds fault codes this tool has no "
              "button for: 0x60, 0x4F — The port does not take DTR and RTS (error 87): they stay "
              "as the adapter has them. | COM1 (FT232R USB UART) | real-time priority");
    EXPECT_EQ(text.full, text.line);
}

// Echoes held back by a USB adapter's latency timer: the line names the
// delay and the timer, the full text how to set it; a late echo or two is
// not named.
TEST(StatusTextTest, LateEchoesNameTheLatencyTimer) {
    LinkStatus s = Linked();
    s.echoDelayMs = 15.6;
    s.lateEchoes = 31;
    const StatusLine text = StatusText({s, "", {}, {}}, AsSpecified);
    EXPECT_EQ(text.line,
              "Linked: 42 blocks, 9.1 blocks/s — Echoes up to 16 ms late, likely from the "
              "adapter's latency timer | COM1 | normal priority");
    EXPECT_NE(text.full.find("Latency Timer"), std::string::npos) << text.full;
    s.lateEchoes = 2;
    EXPECT_EQ(StatusText({s, "", {}, {}}, AsSpecified).line,
              "Linked: 42 blocks, 9.1 blocks/s | COM1 | normal priority");
}

// Windows reads an FTDI adapter's latency timer from the registry: above
// 2 ms it is named as soon as the port is open, until late echoes measure it.
TEST(StatusTextTest, AnFtdiLatencyTimerAbove2MsIsNamedFromTheStart) {
    LinkStatus s;
    s.state = State::kOpen;
    s.port = "COM1";
    const StatusLine text = StatusText({s, "", {}, 16}, AsSpecified);
    EXPECT_EQ(text.line,
              "Port open — The adapter's latency timer is set to 16 ms | COM1 | normal priority");
    EXPECT_NE(text.full.find("Device Manager"), std::string::npos) << text.full;
    EXPECT_EQ(StatusText({s, "", {}, 2}, AsSpecified).line, "Port open | COM1 | normal priority");
    s = Linked();
    s.echoDelayMs = 15.6;
    s.lateEchoes = 31;
    const std::string line = StatusText({s, "", {}, 16}, AsSpecified).line;
    EXPECT_EQ(line.find("is set to"), std::string::npos) << line;
    EXPECT_NE(line.find("16 ms late"), std::string::npos) << line;
}

TEST(StatusTextTest, SpeaksTheLanguageItIsGiven) {
    const Translate russian = [](std::string_view context, std::string_view source) {
        return TrIn(UiLanguage::kRussian, context, source);
    };
    LinkStatus s =
        With(State::kClosed, Problem::kOther, "Unable to open com port (win error code: 2)");
    s.port.clear();
    const StatusLine text = StatusText({s, "", {}, {}}, russian);
    EXPECT_EQ(text.line, TrIn(UiLanguage::kRussian, "vpdiag::StatusLine", "Port closed") +
                             " — Не удалось открыть COM-порт (код ошибки: 2) | " +
                             TrIn(UiLanguage::kRussian, "vpdiag::StatusLine", "no port") + " | " +
                             TrIn(UiLanguage::kRussian, "vpdiag::StatusLine", "normal priority"));
}

}  // namespace
}  // namespace vpdiag::presentation
