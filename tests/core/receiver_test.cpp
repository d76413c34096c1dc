// The block receiver: complements, counter, storage, count-down, watchdog arm.
#include <gtest/gtest.h>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ReceiverTest : public LinkedFixture {};

// The length event also takes in the counter, so one Event call writes two complements: 0x03 gives
// 0xFC and 0x05 gives 0xFA. The count-down then stands at 2, and the title brings it to 1, which
// ends the block. The counter is answered but not stored, so the title lands at index 1.
TEST_F(ReceiverTest, Length3BlockIsAnsweredStoredAndGivesTheTurn) {
    pendingCounter = 0x05;
    Event(0x03);
    EXPECT_EQ(line->Written(), (Bytes{0xFC, 0xFA}));
    EXPECT_TRUE(st.InBlock);
    EXPECT_EQ(st.BlockCounter, 0x05);
    EXPECT_EQ(st.BlockRemaining, 2);
    Event(0x09);
    EXPECT_EQ(line->Written(), (Bytes{0xFC, 0xFA, 0xF6}));
    EXPECT_FALSE(st.InBlock);
    EXPECT_TRUE(st.TesterTurn);
    EXPECT_EQ(st.BlockBuffer[0], 0x03);
    EXPECT_EQ(st.BlockBuffer[1], 0x09);
}

TEST_F(ReceiverTest, Length2BlockCompletesAtItsLengthByte) {
    pendingCounter = 0x07;
    Event(0x02);
    EXPECT_EQ(line->Written(), (Bytes{0xFD, 0xF8}));
    EXPECT_TRUE(st.TesterTurn);
    EXPECT_FALSE(st.InBlock);
    EXPECT_EQ(st.BlockBuffer[0], 0x02);
    // The end byte makes the tester send; the counter goes up by one.
    const std::size_t before = line->Written().size();
    Event(0x03);
    EXPECT_EQ(WrittenSince(before), (Bytes{0x03, 0x08, 0x09, 0x03}));
}

// The length byte counts the counter, title, data and end byte: 252 + 3 = 0xFF. Data starts at
// index 2, so its last byte sits at 253 and 254 stays untouched.
TEST_F(ReceiverTest, LongBlockStoresAt0To253AndShortBlockKeepsTheRest) {
    Bytes data(252);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    UnitBlock(0x10, 0xAA, data);  // length byte 0xFF
    EXPECT_EQ(st.BlockLength, 0xFF);
    EXPECT_EQ(st.BlockBuffer[1], 0xAA);
    EXPECT_EQ(st.BlockBuffer[253], 252);
    EXPECT_EQ(st.BlockBuffer[254], 0);
    UnitBlock(0x12, 0x09, {0x31});
    EXPECT_EQ(st.BlockBuffer[0], 0x04);
    EXPECT_EQ(st.BlockBuffer[2], 0x31);
    EXPECT_EQ(st.BlockBuffer[3], 2);  // left from the long block
}

// When polling brings no counter, the receiver takes its own last one plus one, 0x21 + 1 = 0x22,
// and answers that with 0xDD as if it had arrived.
TEST_F(ReceiverTest, MissingCounterTakesTheOneTheUnitOwes) {
    st.BlockCounter = 0x21;  // our last block's counter
    Event(0x03);             // no counter follows
    EXPECT_EQ(st.BlockCounter, 0x22);
    EXPECT_EQ(line->Written(), (Bytes{0xFC, 0xDD}));
    EXPECT_GE(line->Reads(), 80u);
}

// A length byte of 0 or 1 wraps the count-down; every store stays inside the
// buffer (AddressSanitizer watches) and the block ends when the count-down
// reaches 1 again.
TEST_F(ReceiverTest, LengthBytesZeroAndOneWrapInsideTheBuffer) {
    for (std::uint8_t length : {0, 1}) {
        SCOPED_TRACE(int{length});
        // A turn left over from the first length would make the next event count as the end byte.
        st.InBlock = false;
        st.TesterTurn = false;
        pendingCounter = 0x01;
        Event(length);
        int events = 1;
        while (!st.TesterTurn && events < 300) {
            Event(0x5A);
            ++events;
        }
        EXPECT_TRUE(st.TesterTurn);
        // Length 0 leaves the count-down at 255 after the first event, and 254 more bring it to 1.
        // Length 1 leaves 0, which wraps to 255 on the next event, so it takes one more.
        EXPECT_EQ(events, length == 0 ? 255 : 256);
        EXPECT_EQ(st.BlockBuffer[0], length);
    }
}

struct WatchdogCase {
    std::uint8_t length;
    std::uint8_t counter;
    std::uint8_t lastByte;
    bool switchesOn;
};
// The int casts make gtest print the bytes as numbers, not as characters.
void PrintTo(const WatchdogCase& c, std::ostream* os) {
    *os << "length " << int{c.length} << ", counter " << int{c.counter} << ", last byte "
        << int{c.lastByte};
}

class WatchdogRuleTest : public ReceiverTest, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(WatchdogRuleTest, FirstCompleteBlockAfterArming) {
    const WatchdogCase c = GetParam();
    st.WatchdogArm = true;
    Bytes bytes{c.length, c.counter};
    // Filler up to `length` bytes; the last is then overwritten, which at length 3 is the title.
    for (int i = 2; i < c.length; ++i) bytes.push_back(0x11);
    bytes.back() = c.lastByte;
    bytes.push_back(0x03);
    RawUnitBlock(bytes);
    EXPECT_EQ(ui.TimerOn(Timer::timer1), c.switchesOn);
    // The arm is spent whichever way the verdict goes.
    EXPECT_FALSE(st.WatchdogArm);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, WatchdogRuleTest,
    ::testing::Values(WatchdogCase{5, 0x13, 0x11, true}, WatchdogCase{5, 0x12, 0x11, false},
                      WatchdogCase{4, 0x40, 0x11, false}, WatchdogCase{5, 0x12, 0xF0, true},
                      WatchdogCase{4, 0x00, 0x0A, true}, WatchdogCase{3, 0x00, 0x0A, true},
                      WatchdogCase{3, 0x00, 0x09, false}));

TEST_F(ReceiverTest, OnlyTheFirstBlockAfterArmingIsJudged) {
    st.WatchdogArm = true;
    UnitBlock(0x00, 0x09);
    UnitBlock(0x20, 0x09, {0x01, 0x0A});
    EXPECT_FALSE(ui.TimerOn(Timer::timer1));
}

}  // namespace
}  // namespace vpdiag::testing
