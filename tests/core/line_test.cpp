// Line primitives, wake-up and synchronisation.
#include <gtest/gtest.h>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class LineTest : public LinkFixture {};

TEST_F(LineTest, SendEchoedWithoutEchoGivesUpAfter101Reads) {
    line->echo = false;
    SendEchoed(link, 0x42);
    EXPECT_EQ(line->Reads(), 101u);
    EXPECT_EQ(line->Written(), Bytes{0x42});
}

TEST_F(LineTest, SendEchoedStopsAtTheFirstReadThatBringsBytes) {
    SendEchoed(link, 0x42);
    EXPECT_EQ(line->Reads(), 1u);
    EXPECT_EQ(line->Waiting(), 0u);
}

TEST_F(LineTest, SendEchoedOfALongStringWritesAllAndReadsAtMost22) {
    Bytes many(30);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i);
    SendEchoed(link, many);
    EXPECT_EQ(line->Written(), many);
    std::lock_guard lock(line->mutex);
    ASSERT_EQ(line->readSizes.size(), 1u);
    EXPECT_EQ(line->readSizes[0], 22u);
}

TEST_F(LineTest, PollByteCountsReads) {
    EXPECT_EQ(PollByte(link, 10), std::nullopt);
    EXPECT_EQ(line->Reads(), 10u);
    line->Push(0x77);
    EXPECT_EQ(PollByte(link, 10), 0x77);
    EXPECT_EQ(line->Reads(), 11u);
}

TEST_F(LineTest, WakeUpIsBreakReleaseBreakRelease) {
    WakeUp(link);
    std::lock_guard lock(line->mutex);
    EXPECT_EQ(line->breaks, (std::vector<bool>{true, false, true, false}));
}

TEST_F(LineTest, PatternInThreeEventsLinksAndAnswersOnce) {
    st.SyncWindow.SetCount(3);
    for (std::uint8_t b : {0x10, 0x55, 0x55, 0x8C}) Event(b);
    EXPECT_FALSE(st.Linked);
    const std::size_t before = line->Written().size();
    Event(0x51);
    EXPECT_TRUE(st.Linked);
    EXPECT_EQ(WrittenSince(before), Bytes{0xAE});
    // The next byte is a length byte, not part of the pattern.
    EXPECT_FALSE(st.InBlock);
    pendingCounter = 0x00;
    Event(0x05);
    EXPECT_TRUE(st.InBlock);
    EXPECT_EQ(st.BlockLength, 0x05);
}

TEST_F(LineTest, PatternInOneEventIsNotRecognised) {
    st.SyncWindow.SetCount(3);
    line->Push({0x55, 0x8C, 0x51});
    Rx(link, 3);
    EXPECT_FALSE(st.Linked);
    EXPECT_TRUE(line->Written().empty());
    EXPECT_EQ(line->Waiting(), 0u);  // all read, the rest lost
}

TEST_F(LineTest, WindowWithCountZeroMatchesNothing) {
    Synchronise();
    EXPECT_FALSE(st.Linked);
}

TEST_F(LineTest, PatternInsideABlockChangesOnlyTheWindow) {
    st.SyncWindow.SetCount(3);
    Synchronise();
    ASSERT_TRUE(st.Linked);
    const std::size_t before = line->Written().size();
    UnitBlock(0x00, 0x55, {0x8C, 0x51});
    // Each byte answered by its complement, none by 0xAE.
    const Bytes w = WrittenSince(before);
    EXPECT_EQ(std::count(w.begin(), w.end(), 0xAE), 1);  // the complement of 0x51 once
    EXPECT_TRUE(st.Linked);
}

TEST_F(LineTest, StartLinkResetsAndBytesDuringWakeUpDoNotCount) {
    st.SyncWindow.SetCount(3);
    st.Linked = true;
    st.TesterTurn = true;
    st.InBlock = true;
    st.PendingBlock.Set(kTitleReadFaults);
    st.FaultMode = true;
    line->Push({0x55, 0x8C});  // arrives during the wake-up
    StartLink(link);
    EXPECT_FALSE(st.Linked);
    EXPECT_FALSE(st.TesterTurn);
    EXPECT_FALSE(st.InBlock);
    EXPECT_FALSE(st.FaultMode);
    EXPECT_TRUE(st.IdentPhase);
    EXPECT_TRUE(st.WatchdogArm);
    EXPECT_EQ(st.BlockCounter, 0x61);
    EXPECT_EQ(st.LastCounter, 0);
    EXPECT_EQ(st.PendingBlock.Copy(), PendingBlockSlot::Value::Of(kTitleAck));
    EXPECT_EQ(line->Waiting(), 0u);
    Event(0x51);
    EXPECT_FALSE(st.Linked);
    Event(0x55);
    Event(0x8C);
    Event(0x51);
    EXPECT_TRUE(st.Linked);
}

// A unit that offers its synchronisation by itself (one already awake, or a
// line that carries no breaks) may talk inside the wake-up. While the tester
// holds the line in break nothing of the unit's can come through: what is
// read then is not answered. The next start listens for the unit instead of
// breaking into it again.
TEST_F(LineTest, ASynchronisationHeardInTheBreakIsNotAnsweredAndTheNextStartListens) {
    st.SyncWindow.SetCount(3);
    clock.At(clock.Now() + std::chrono::milliseconds(700), [this] {
        Synchronise();
        Event(0x0D);
    });
    StartLink(link);
    const Bytes during = line->Written();
    EXPECT_EQ(std::find(during.begin(), during.end(), 0xAE), during.end());
    EXPECT_FALSE(st.Linked);
    EXPECT_EQ(st.BlockCounter, 0x61);
    EXPECT_EQ(line->breaks, (std::vector<bool>{true, false, true, false}));

    StartLink(link);  // no break this time
    EXPECT_EQ(line->breaks.size(), 4u);
    Synchronise();
    ASSERT_TRUE(st.Linked);
    EXPECT_EQ(UnitBlock(0x00, 0xF6, {0x30, 0x33}), (Bytes{0x03, 0x01, 0x09, 0x03}));
    // Having linked, the start after wakes the unit as usual.
    StartLink(link);
    EXPECT_EQ(line->breaks.size(), 8u);
}

// A dialogue that begins while the line is released between the breaks is
// the unit's own: the second break would cut into it, and the resets after
// the wake-up would land in its middle. It is kept.
TEST_F(LineTest, ADialogueBegunBetweenTheBreaksIsKept) {
    st.SyncWindow.SetCount(3);
    st.IdentPhase = false;
    clock.At(clock.Now() + std::chrono::milliseconds(300), [this] { Synchronise(); });
    StartLink(link);
    EXPECT_EQ(line->breaks, (std::vector<bool>{true, false}));
    ASSERT_TRUE(st.Linked);
    EXPECT_TRUE(st.IdentPhase);
    EXPECT_TRUE(st.WatchdogArm);
    EXPECT_EQ(UnitBlock(0x00, 0xF6, {0x30, 0x33}), (Bytes{0x03, 0x01, 0x09, 0x03}));
}

// A receive event still running when "Start communication" is pressed may set
// the block flags again after the resets: the next synchronisation still
// starts at a length byte.
TEST_F(LineTest, LinkingStartsAtALengthByteWhateverTheFlagsWereLeftAt) {
    for (auto [inBlock, testerTurn] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "in block " << inBlock << ", tester turn " << testerTurn);
        st.SyncWindow.SetCount(3);
        st.Linked = false;
        st.InBlock = inBlock;
        st.TesterTurn = testerTurn;
        st.BlockRemaining = 2;
        Synchronise();
        ASSERT_TRUE(st.Linked);
        EXPECT_EQ(UnitBlock(0x00, 0xF6, {0x30}), (Bytes{0x03, 0x01, 0x09, 0x03}));
    }
}

TEST_F(LineTest, Button3ClickDisablesTheButtonAndStartsTheWatchdog) {
    Button3Click(link);
    EXPECT_FALSE(ui.Enabled(Control::Button3));
    EXPECT_TRUE(ui.TimerOn(Timer::timer1));
}

TEST_F(LineTest, Button3ClickOnAClosedPortFailsAtTheFirstBreak) {
    com.PortClose();
    EXPECT_THROW(Button3Click(link), SerialError);
    EXPECT_TRUE(ui.Enabled(Control::Button3));
    EXPECT_FALSE(ui.TimerOn(Timer::timer1));
    EXPECT_FALSE(st.IdentPhase);
}

TEST_F(LineTest, AnEventWhoseReadBringsNothingDoesNothing) {
    st.SyncWindow.SetCount(3);
    Rx(link, 1);  // nothing waiting
    EXPECT_EQ(st.SyncWindow.Load().bytes, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(line->Written().empty());
}

}  // namespace
}  // namespace vpdiag::testing

namespace vpdiag::testing {
namespace {

// An error inside the receive event (here the port refusing a write) reaches
// the error box, and the next event is handled as usual.
TEST_F(LinkedFixture, AnErrorInTheReceiveEventIsShownAndTheLinkGoesOn) {
    // Any error of a device that is still there; the code is the platform's.
    const int code = port_error::NotOpen();
    ASSERT_FALSE(IsDeviceGone(code));
    bool failed = false;
    auto unit = line->onWrite;
    line->onWrite = [&](std::uint8_t b) {
        if (!failed) {
            failed = true;
            throw SerialError(serial_msg::kWrite, code);
        }
        unit(b);
    };
    line->Push(0x03);
    session.ReceiveEvent(1);
    EXPECT_EQ(ui.Errors(), std::vector<std::string>{"WriteFile function failed (win error code: " +
                                                    std::to_string(code) + ")"});
    // The next block is received as usual (once the echo of the failed write
    // has gone from the line).
    {
        std::lock_guard lock(line->mutex);
        line->input.clear();
    }
    EXPECT_EQ(UnitBlock(0x04, 0x09), (std::vector<std::uint8_t>{0x03, 0x05, 0x09, 0x03}));
}

}  // namespace
}  // namespace vpdiag::testing
