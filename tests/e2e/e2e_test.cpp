// The whole dialogue: the tester's link on the port's event thread, the
// simulated unit on the other end of the demo line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/session.h"
#include "sim/demo_transport.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;
using Block = vpsim::UnitLog::Block;

class EndToEndTest : public ::testing::Test {
  protected:
    void Open(vpsim::Scenario scenario) {
        scenario_ = scenario;
        session_ = std::make_unique<Session>(ui_, SystemClock(),
                                             DemoAwareTransportFactory(scenario, log_));
        session_->Start("Demo");
    }
    void TearDown() override { session_.reset(); }

    // "Start communication" and the unit's first blocks.
    void Start() {
        const std::size_t syncs = log_->Syncs();
        session_->StartCommunication();
        ASSERT_TRUE(log_->WaitForSyncs(syncs + 1, kHangGuard));
    }
    bool WaitTesterBlocks(std::size_t n) { return log_->WaitForTesterBlocks(n, kHangGuard); }
    // Waits until the tester has answered `n` more unit blocks.
    bool WaitMoreBlocks(std::size_t n) { return WaitTesterBlocks(log_->TesterBlocks().size() + n); }
    // "Check for errors" and the display 50 ms after the answer.
    void CheckForErrors() {
        session_->CheckForErrors();
        ASSERT_TRUE(WaitUntil([&] { return ui_.TimerOn(Timer::Timer2); }));
        session_->FaultDisplayTick();
    }
    std::set<int> StoredCodes() {
        std::set<int> codes;
        for (const auto& f : log_->StoredFaults()) codes.insert(f.code);
        return codes;
    }

    std::shared_ptr<vpsim::UnitLog> log_ = std::make_shared<vpsim::UnitLog>();
    vpsim::Scenario scenario_;
    RecordingDisplay ui_;
    std::unique_ptr<Session> session_;
};

TEST_F(EndToEndTest, IdentificationFillsInAndEveryBlockIsAnswered) {
    Open(vpsim::DemoScenario());
    Start();
    ASSERT_TRUE(WaitTesterBlocks(6));
    EXPECT_EQ(ui_.Text(Control::Or_name), scenario_.originalNumber);
    EXPECT_EQ(ui_.Text(Control::Id), scenario_.serialNumber);
    EXPECT_EQ(ui_.Text(Control::S_n), scenario_.idNumber);
    EXPECT_EQ(ui_.Text(Control::Id_b), scenario_.boschNumber);
    EXPECT_TRUE(ui_.Enabled(Control::Button4, false));
    EXPECT_TRUE(ui_.Enabled(Control::Button1, false));
    EXPECT_FALSE(session_->State().IdentPhase);

    const auto snap = log_->Get();
    for (std::size_t i = 0; i < snap.testerBlocks.size(); ++i) {
        const std::uint8_t counter = static_cast<std::uint8_t>(2 * i + 1);
        EXPECT_EQ(snap.testerBlocks[i], (Block{0x03, counter, 0x09, 0x03})) << i;
    }
    EXPECT_EQ(snap.wrongComplements, 0u);
    EXPECT_EQ(snap.missingComplements, 0u);
}

TEST_F(EndToEndTest, StoredFaultsShowAsButtonsWithCountsAndClearEmptiesThem) {
    Open(vpsim::DemoScenario());
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !session_->State().IdentPhase; }));

    CheckForErrors();
    EXPECT_EQ(ui_.VisibleFaultCodes(), (std::set<int>{0x52, 0x57, 0x5A}));
    EXPECT_EQ(ui_.Hint(Control::t57), "Сетчик ошибок 3");
    EXPECT_EQ(ui_.Hint(Control::t5a), "Сетчик ошибок 1");
    EXPECT_EQ(ui_.Hint(Control::t52), "Сетчик ошибок 12");
    EXPECT_FALSE(ui_.Visible(Control::status, true));

    // A second check clears the display at once and fills it again.
    session_->CheckForErrors();
    EXPECT_TRUE(ui_.VisibleFaultCodes().empty());
    EXPECT_EQ(ui_.Hint(Control::t57), "");
    ASSERT_TRUE(WaitUntil([&] { return ui_.TimerOn(Timer::Timer2); }));
    session_->FaultDisplayTick();
    EXPECT_EQ(ui_.VisibleFaultCodes(), (std::set<int>{0x52, 0x57, 0x5A}));

    // The clear request goes out, the unit forgets, the display empties.
    const std::size_t clears = log_->Get().faultClears;
    session_->ClearErrors();
    ASSERT_TRUE(WaitUntil([&] { return log_->Get().faultClears == clears + 1; }));
    ASSERT_TRUE(WaitUntil([&] { return ui_.VisibleFaultCodes().empty(); }));
    EXPECT_TRUE(StoredCodes().empty());

    CheckForErrors();
    EXPECT_TRUE(ui_.VisibleFaultCodes().empty());
    EXPECT_TRUE(ui_.Visible(Control::status, false));

    session_->ShowFault(0x57);
    EXPECT_EQ(ui_.Text(Control::Memo2).rfind("Код неисправности 57\n", 0), 0u);
}

TEST_F(EndToEndTest, WatchdogGivesStartBackWhenTheUnitFallsSilent) {
    vpsim::Scenario s = vpsim::DemoScenario();
    s.lineFaults.push_back({vpsim::LineFault::Kind::kSilentAfterBlocks, 0, 8});
    Open(s);
    Start();
    // The ticks come where the timer's would find something to compare: the
    // first once blocks flow, then once the unit's last block is answered.
    ASSERT_TRUE(WaitTesterBlocks(1));
    EXPECT_FALSE(session_->WatchdogTick());
    EXPECT_FALSE(ui_.Enabled(Control::Button3));
    EXPECT_TRUE(ui_.TimerOn(Timer::timer1));
    ASSERT_TRUE(WaitTesterBlocks(8));
    // The counter moved since the first tick (unless all eight blocks came
    // before it); at the latest the tick after finds it still.
    const bool stalledAtOnce = session_->WatchdogTick();
    EXPECT_TRUE(stalledAtOnce || session_->WatchdogTick());
    EXPECT_TRUE(ui_.Enabled(Control::Button3));
    EXPECT_FALSE(ui_.TimerOn(Timer::timer1));
    EXPECT_EQ(log_->UnitBlocks().size(), 8u);
}

struct FaultCase {
    const char* name;
    vpsim::LineFault fault;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class LineFaultTest : public EndToEndTest, public ::testing::WithParamInterface<FaultCase> {};

// Whatever the line does, the link never hangs, and a new start links again
// and gets the dialogue going.
TEST_P(LineFaultTest, TesterSurvivesAndLinksAgain) {
    vpsim::Scenario s = vpsim::DemoScenario();
    s.lineFaults.push_back(GetParam().fault);
    Open(s);
    Start();
    // The fault goes out on the line; then the dialogue either goes on past it
    // (two more blocks of the tester) or stalls, and the unit gives it up after
    // its silence time-out. Either way, start afresh.
    const unsigned faulty = GetParam().fault.block;
    ASSERT_TRUE(log_->WaitFor(
        [&](const vpsim::UnitLog::Snapshot& u) {
            return u.dialoguesDropped > 0 || u.testerBlocks.size() >= faulty + 3;
        },
        kHangGuard));
    ASSERT_TRUE(session_->Port().Connected());
    Start();
    ASSERT_TRUE(WaitMoreBlocks(3));
    EXPECT_EQ(log_->TesterBlocks().back().size(), 4u);
}

using K = vpsim::LineFault::Kind;
INSTANTIATE_TEST_SUITE_P(
    Faults, LineFaultTest,
    ::testing::Values(FaultCase{"drop_length", {K::kDropUnitByte, 0, 1, 0}},
                      FaultCase{"drop_counter", {K::kDropUnitByte, 0, 1, 1}},
                      FaultCase{"drop_title", {K::kDropUnitByte, 0, 2, 2}},
                      FaultCase{"drop_end", {K::kDropUnitByte, 0, 2, 4}},
                      FaultCase{"duplicate_data", {K::kDuplicateUnitByte, 0, 0, 3}},
                      FaultCase{"duplicate_end", {K::kDuplicateUnitByte, 0, 1, 17}},
                      FaultCase{"corrupt_length", {K::kCorruptUnitByte, 0, 3, 0, 0x40}},
                      FaultCase{"miss_complement", {K::kMissComplement, 0, 1, 1}},
                      FaultCase{"wrong_complement", {K::kWrongComplement, 0, 2, 2}},
                      FaultCase{"silent_after_2", {K::kSilentAfterBlocks, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vpdiag::testing
