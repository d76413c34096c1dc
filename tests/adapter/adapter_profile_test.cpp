// The whole dialogue behind each adapter profile, against the simulated unit
// on virtual time: identification, a fault read in blocks of five data
// bytes, a clear and the read that confirms it. Cables that keep the
// dialogue must keep it; those that cannot must end in their own cause.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/adapter_profile.h"
#include "support/sim_dialogue.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;

// The demo unit with its fault answer cut into blocks of five data bytes, so the answer has to be
// put together from several blocks.
vpsim::Scenario FiveByteBlocks() {
    vpsim::Scenario s = vpsim::DemoScenario();
    s.faultSplit = {5};
    return s;
}

// An unknown name is recorded as a failure, but EXPECT_NE does not stop the test. The ideal
// adapter then stands in so that a null pointer is never dereferenced, and the test still fails.
const vpsim::AdapterProfile& Profile(const std::string& name) {
    const vpsim::AdapterProfile* p = vpsim::FindAdapterProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? *p : vpsim::IdealAdapter();
}

class KeepsTheDialogue : public ::testing::TestWithParam<const char*> {};

TEST_P(KeepsTheDialogue, IdentifiesReadsClearsAndConfirms) {
    SimDialogue d(Profile(GetParam()), FiveByteBlocks());
    Session& s = *d.session;
    SharedState& st = s.State();
    s.Start("Demo");
    d.StartCommunication();
    // Linked alone is too early, as the identification may still be coming in; the texts are
    // complete once IdentPhase is over as well.
    ASSERT_TRUE(d.RunUntil([&] { return st.Linked && !st.IdentPhase; }))
        << "status " << int(s.Status().state) << " problem " << int(s.Status().problem);
    EXPECT_EQ(d.ui.Text(Control::Id_b), "0 470 506 041");

    s.CheckForErrors();
    ASSERT_TRUE(d.RunUntil([&] { return d.ui.VisibleFaultCodes().size() == 3; }));
    EXPECT_EQ(d.ui.VisibleFaultCodes(), (std::set<int>{0x52, 0x57, 0x5A}));
    // The answer came in blocks of five data bytes.
    const auto unitBlocks = d.log->UnitBlocks();
    // A full block is 5 data bytes plus 4 others, 9 in all. One such block is enough, since the
    // log also holds blocks of other kinds and lengths.
    EXPECT_TRUE(std::any_of(unitBlocks.begin(), unitBlocks.end(),
                            [](const auto& b) { return b.size() == 5 + 4; }));

    s.ClearErrors();
    // This waits on the unit's own count, not on the display; the 200 ms after it leave virtual
    // time for the exchange to settle before the next request.
    ASSERT_TRUE(d.RunUntil([&] { return d.log->Get().faultClears == 1; }));
    d.RunFor(200ms);
    s.CheckForErrors();
    ASSERT_TRUE(d.RunUntil([&] { return d.log->Get().faultReads == 2; }));
    d.RunFor(500ms);
    EXPECT_TRUE(d.ui.VisibleFaultCodes().empty());
    EXPECT_TRUE(d.log->StoredFaults().empty());

    // One dialogue throughout, every byte answered.
    const auto log = d.log->Get();
    // A dialogue that broke and linked again would also end in kLinked; a single synchronisation
    // rules that out.
    EXPECT_EQ(log.syncs, 1u);
    EXPECT_EQ(log.dialoguesDropped, 0u);
    EXPECT_EQ(log.missingComplements, 0u);
    EXPECT_EQ(log.wrongComplements, 0u);
    EXPECT_EQ(s.Status().state, LinkStatus::State::kLinked);
    EXPECT_EQ(s.Status().problem, LinkStatus::Problem::kNone);
}

INSTANTIATE_TEST_SUITE_P(Adapters, KeepsTheDialogue,
                         ::testing::Values("ideal", "ftdi", "ftdi-1ms", "break-nul", "ch340"),
                         [](const auto& info) {
                             // GoogleTest allows no hyphens in test names, so "ftdi-1ms" becomes
                             // "ftdi_1ms".
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// A profile that cannot carry the dialogue, with the problem the session must report for it.
struct Failing {
    const char* profile;
    LinkStatus::Problem cause;
};

class EndsInItsCause : public ::testing::TestWithParam<Failing> {};

TEST_P(EndsInItsCause, TheWatchdogNamesIt) {
    SimDialogue d(Profile(GetParam().profile));
    Session& s = *d.session;
    s.Start("Demo");
    d.StartCommunication();
    ASSERT_TRUE(d.RunUntil([&] { return d.Stalled(); }));
    EXPECT_FALSE(s.State().Linked);
    // The unit slept throughout, so the session gets no further than an open port.
    EXPECT_EQ(d.log->Get().wakeUps, 0u);
    EXPECT_EQ(s.Status().state, LinkStatus::State::kOpen);
    EXPECT_EQ(s.Status().problem, GetParam().cause);

    // A second try finds the same.
    d.StartCommunication();
    // The new try must wipe the old problem first; otherwise the last check could pass on what the
    // first try left behind.
    EXPECT_EQ(s.Status().problem, LinkStatus::Problem::kNone);
    ASSERT_TRUE(d.RunUntil([&] { return !d.timer1On(); }));
    EXPECT_EQ(s.Status().problem, GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Adapters, EndsInItsCause,
                         ::testing::Values(Failing{"no-break", LinkStatus::Problem::kNoWake},
                                           Failing{"no-power", LinkStatus::Problem::kNoPower}),
                         [](const auto& info) {
                             std::string n = info.param.profile;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
}  // namespace vpdiag::testing
