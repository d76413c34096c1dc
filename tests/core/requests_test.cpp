// Requests from the window and the watchdog's ticks.
#include <gtest/gtest.h>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RequestsTest : public LinkedFixture {};

// The slot holds one title, so the second click overwrites the first with the same value. Once
// sent, the slot falls back to the acknowledge, 0x09, which is what the second exchange carries.
TEST_F(RequestsTest, CheckTwiceSendsOneReadRequest) {
    Button4Click(link);
    Button4Click(link);
    EXPECT_EQ(UnitBlock(0x00, 0x09), (Bytes{0x03, 0x01, 0x07, 0x03}));
    EXPECT_EQ(UnitBlock(0x02, 0xF6, {0x01}), (Bytes{0x03, 0x03, 0x09, 0x03}));
}

// The clear's 0x05 replaces the 0x07 still waiting in the slot. Fault mode is set when a read
// request is sent, not when it is clicked, so here it stays off.
TEST_F(RequestsTest, CheckThenClearSendsOnlyTheClear) {
    Button4Click(link);
    Button1Click(link);
    EXPECT_EQ(UnitBlock(0x00, 0x09), (Bytes{0x03, 0x01, 0x05, 0x03}));
    EXPECT_FALSE(st.FaultMode);
    // The following data-less blocks are not taken for a fault answer.
    UnitBlock(0x02, 0x09);
    EXPECT_FALSE(ui.Visible(Control::status, true));
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
}

TEST_F(RequestsTest, CheckClearsTheDisplayAtOnce) {
    ui.SetVisible(Control::t53, true);
    ui.SetHint(Control::t53, "Сетчик ошибок 2");
    st.FaultBytes.count = 3;
    st.FaultBytes.bytes = {0x53, 0x02, 0x00};
    Button4Click(link);
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    EXPECT_EQ(ui.Hint(Control::t53), "");
    EXPECT_FALSE(ui.Visible(Control::status, true));
    EXPECT_EQ(st.FaultBytes.count, 0);
    EXPECT_EQ(st.FaultBytes.bytes[0], 0);
}

// A tick compares the counter with the one seen at the tick before. The first finds 0x61 against 0
// and takes it for movement; the second finds 0x61 again and gives up.
TEST_F(RequestsTest, WatchdogEnablesStartAtTheFirstStillTick) {
    Button3Click(link);  // counter 0x61, last 0
    timer1Timer(link);
    EXPECT_FALSE(ui.Enabled(Control::Button3));
    EXPECT_TRUE(ui.TimerOn(Timer::timer1));
    timer1Timer(link);
    EXPECT_TRUE(ui.Enabled(Control::Button3));
    EXPECT_FALSE(ui.TimerOn(Timer::timer1));
}

TEST_F(RequestsTest, WatchdogKeepsStartDisabledWhileBlocksFlow) {
    Button3Click(link);
    st.Linked = true;
    std::uint8_t counter = 0;
    for (int tick = 0; tick < 4; ++tick) {
        UnitBlock(counter, 0x09);
        // The tester's own block takes the odd number in between, so the ticks see 1, 3, 5 and 7.
        // The extra tick after the loop sees 7 again.
        counter = static_cast<std::uint8_t>(counter + 2);
        timer1Timer(link);
        EXPECT_FALSE(ui.Enabled(Control::Button3)) << tick;
    }
    timer1Timer(link);
    EXPECT_TRUE(ui.Enabled(Control::Button3));
}

// Zero equals the starting "last" value, so one tick is enough here.
TEST_F(RequestsTest, ACounterOfZeroAtTheFirstTickCountsAsStalled) {
    Button3Click(link);
    st.BlockCounter = 0;
    timer1Timer(link);
    EXPECT_TRUE(ui.Enabled(Control::Button3));
    EXPECT_FALSE(ui.TimerOn(Timer::timer1));
}

TEST_F(RequestsTest, RequestArmsTheWatchdogAgainAfterItStopped) {
    st.PendingBlock.Set(kTitleReadFaults);
    UnitBlock(0x10, 0x09);
    EXPECT_TRUE(st.WatchdogArm);
    EXPECT_FALSE(ui.TimerOn(Timer::timer1));
    // Sending the request only arms; it takes this answer to switch the timer on.
    UnitBlock(0x13, 0xF6, {0x01, 0x02});  // length 5, counter 0x13
    EXPECT_TRUE(ui.TimerOn(Timer::timer1));
    EXPECT_EQ(ui.TimerStarts(Timer::timer1), 1);
    ui.SwitchTimer(Timer::timer1, true);  // already on: not restarted
    EXPECT_EQ(ui.TimerStarts(Timer::timer1), 1);
}

}  // namespace
}  // namespace vpdiag::testing
