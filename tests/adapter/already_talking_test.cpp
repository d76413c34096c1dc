// A unit that offers its synchronisation at its own pace (one still awake
// from an earlier dialogue, or on a line that carries no breaks) is linked
// whatever the moment the tester starts: the tester is started at every
// offset across the unit's offer cycle, on virtual time.
#include <gtest/gtest.h>

#include <chrono>

#include "sim/adapter_profile.h"
#include "support/sim_dialogue.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;

// The unit's quiet spell before each offer of its synchronisation, in ms.
class AlreadyTalking : public ::testing::TestWithParam<int> {};

TEST_P(AlreadyTalking, EveryStartOffsetLinksAndIdentifies) {
    vpsim::Scenario scenario = vpsim::DemoScenario();
    scenario.timing.autoSyncQuiet = std::chrono::milliseconds(GetParam());
    // One offer and its wait for the answer make the cycle; a little more
    // covers the offer's own bytes.
    const auto cycle = scenario.timing.autoSyncQuiet + 100ms;
    for (auto offset = 0ms; offset < cycle; offset += 20ms) {
        SCOPED_TRACE(::testing::Message() << "started " << offset.count() << " ms into the cycle");
        SimDialogue::Options o;
        o.breaksTravel = false;
        SimDialogue d(vpsim::IdealAdapter(), scenario, o);
        d.restartOnStall = true;  // as the command line does until its time-out
        d.Plug();
        d.clock.WaitUntil(d.clock.Now() + offset, [] { return false; });
        SharedState& st = d.session->State();
        d.session->Start("Demo");
        // The port's opening waits a moment, and a unit that offers then is
        // answered before "Start communication", which begins afresh.
        const std::size_t before = d.log->Get().syncs;
        d.StartCommunication();
        EXPECT_TRUE(d.RunUntil([&] { return st.Linked && !st.IdentPhase; }, 10s));
        EXPECT_EQ(d.ui.Text(Control::Id_b), "0 470 506 041");
        // The dialogue that showed the identification goes on: none begun
        // after the start was dropped, the watchdog never found it still.
        d.RunFor(3s);
        EXPECT_TRUE(st.Linked);
        EXPECT_EQ(d.log->Get().dialoguesDropped, before);
        // One begun before it costs the watchdog's one look at most.
        EXPECT_LE(d.Stalls(), before > 0 ? 1 : 0);
        EXPECT_EQ(d.session->Status().state, LinkStatus::State::kLinked);
    }
}

INSTANTIATE_TEST_SUITE_P(QuietSpells, AlreadyTalking, ::testing::Values(1000, 1500),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace vpdiag::testing
