// The tester's block and the hand-over of requests.
#include <gtest/gtest.h>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SenderTest : public LinkedFixture {
  protected:
    PendingBlockSlot::Value Pending() { return st.PendingBlock.Copy(); }
};

struct RequestCase {
    const char* name;
    std::uint8_t title;
    bool armsWatchdog;
    bool collectsFaults;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class SenderRequestTest : public SenderTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(SenderRequestTest, BlockCarriesTheRequestOnce) {
    const RequestCase c = GetParam();
    st.PendingBlock.Set(c.title);
    EXPECT_EQ(UnitBlock(0x04, 0x09), (Bytes{0x03, 0x05, c.title, 0x03}));
    EXPECT_EQ(st.BlockCounter, 0x05);
    EXPECT_EQ(st.WatchdogArm, c.armsWatchdog);
    EXPECT_EQ(st.FaultMode, c.collectsFaults);
    EXPECT_EQ(ui.Memo2History(), c.collectsFaults ? std::vector<std::string>{"Проверка Ошибок"}
                                                  : std::vector<std::string>{});
    EXPECT_EQ(Pending(), PendingBlockSlot::Value::Of(kTitleAck));
    EXPECT_FALSE(st.TesterTurn);
    EXPECT_EQ(UnitBlock(0x06, 0x09), (Bytes{0x03, 0x07, 0x09, 0x03}));
}

INSTANTIATE_TEST_SUITE_P(Titles, SenderRequestTest,
                         ::testing::Values(RequestCase{"ack", 0x09, false, false},
                                           RequestCase{"read", 0x07, true, true},
                                           RequestCase{"clear", 0x05, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderTest, CounterWrapsFrom0xFFTo0x00) {
    EXPECT_EQ(UnitBlock(0xFF, 0x09), (Bytes{0x03, 0x00, 0x09, 0x03}));
}

TEST_F(SenderTest, FaultModeAndMemoAreSetBeforeTheFirstByteGoesOut) {
    st.PendingBlock.Set(kTitleReadFaults);
    std::vector<bool> faultModeAtWrite;
    std::vector<std::string> memoAtWrite;
    auto unit = line->onWrite;
    line->onWrite = [&](std::uint8_t b) {
        faultModeAtWrite.push_back(st.FaultMode);
        memoAtWrite.push_back(ui.Text(Control::Memo2));
        unit(b);
    };
    UnitBlock(0x00, 0x09);
    // The first write of the tester's block is its length byte, after the
    // unit block's two complements and title complement.
    ASSERT_EQ(faultModeAtWrite.size(), 3u + 4u);
    EXPECT_FALSE(faultModeAtWrite[2]);
    EXPECT_TRUE(faultModeAtWrite[3]);
    EXPECT_EQ(memoAtWrite[3], "Проверка Ошибок");
}

TEST_F(SenderTest, RequestPlacedDuringTheSendGoesOutWithTheNextBlock) {
    auto unit = line->onWrite;
    bool placed = false;
    line->onWrite = [&](std::uint8_t b) {
        unit(b);
        if (b == 0x01 && !placed) {  // the counter of our first block
            placed = true;
            st.PendingBlock.Set(kTitleReadFaults);
        }
    };
    EXPECT_EQ(UnitBlock(0x00, 0x09), (Bytes{0x03, 0x01, 0x09, 0x03}));
    EXPECT_TRUE(placed);
    EXPECT_FALSE(st.WatchdogArm);
    EXPECT_EQ(Pending(), PendingBlockSlot::Value::Of(kTitleReadFaults));
    EXPECT_EQ(UnitBlock(0x02, 0x09), (Bytes{0x03, 0x03, 0x07, 0x03}));
    EXPECT_TRUE(st.WatchdogArm);
}

TEST_F(SenderTest, ClearRequestEmptiesFaultsAfterTheBlockAndIsNeverDropped) {
    st.FaultBytes.count = 9;
    st.FaultBytes.bytes[0] = 0x50;
    ui.SetVisible(Control::t50, true);
    Button1Click(link);
    EXPECT_EQ(UnitBlock(0x00, 0x09), (Bytes{0x03, 0x01, 0x05, 0x03}));
    EXPECT_FALSE(st.ClearRequest);
    EXPECT_EQ(st.FaultBytes.count, 0);
    EXPECT_EQ(st.FaultBytes.bytes[0], 0);
    EXPECT_FALSE(ui.Visible(Control::t50));
    EXPECT_FALSE(ui.Visible(Control::status, true));

    // Placed while a block is being sent: acted on at the end of that block.
    auto unit = line->onWrite;
    bool placed = false;
    line->onWrite = [&](std::uint8_t b) {
        unit(b);
        if (b == kTitleAck && !placed) {
            placed = true;
            ui.SetVisible(Control::t51, true);
            st.ClearRequest = true;
        }
    };
    UnitBlock(0x02, 0x09);
    EXPECT_TRUE(placed);
    EXPECT_FALSE(st.ClearRequest);
    EXPECT_FALSE(ui.Visible(Control::t51));
}

TEST_F(SenderTest, UnitFallsSilentMidBlockAndTheBlockIsSentToTheEnd) {
    unitAnswersTesterBlock = false;
    st.PendingBlock.Set(kTitleReadFaults);
    EXPECT_EQ(UnitBlock(0x00, 0x09), (Bytes{0x03, 0x01, 0x07, 0x03}));
    EXPECT_FALSE(st.TesterTurn);
}

}  // namespace
}  // namespace vpdiag::testing

namespace vpdiag::testing {
namespace {

// The poll after the tester's end byte. The unit does not answer the end
// byte, so what that poll brings is either the late complement of the byte
// before it, or the length byte of the unit's next block when the unit
// starts early. Bytes arrive at exact milliseconds of the poll.
struct EndPollCase {
    const char* name;
    std::uint8_t byte;
    int arrivesAfterMs;  // after the end byte went out
    bool keptForTheNextEvent;
};
void PrintTo(const EndPollCase& c, std::ostream* os) { *os << c.name; }

class EndPollTest : public LinkedFixture, public ::testing::WithParamInterface<EndPollCase> {};

TEST_P(EndPollTest, OnlyTheLateComplementIsDropped) {
    const EndPollCase c = GetParam();
    int testerBytes = 0;
    auto unit = line->onWrite;
    line->onWrite = [&](std::uint8_t b) {
        unit(b);
        // The tester's block is the 4th to 7th byte written: the unit's length
        // and counter complements and its title complement come first.
        if (++testerBytes == 7)
            line->PushAt(clock.Now() + std::chrono::milliseconds(c.arrivesAfterMs), {c.byte});
    };
    ASSERT_EQ(UnitBlock(0x04, 0x09), (std::vector<std::uint8_t>{0x03, 0x05, 0x09, 0x03}));
    line->onWrite = unit;
    EXPECT_EQ(line->Waiting(), 0u) << "the poll took the byte";

    // The next receive event.
    const std::size_t before = line->Written().size();
    pendingCounter = 0x06;
    Rx(link, 1);
    if (c.keptForTheNextEvent) {
        EXPECT_TRUE(st.InBlock);
        EXPECT_EQ(st.BlockLength, c.byte);
        EXPECT_EQ(st.BlockCounter, 0x06);
        EXPECT_EQ(WrittenSince(before),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.byte ^ 0xFF), 0xF9}));
    } else {
        EXPECT_FALSE(st.InBlock);
        EXPECT_TRUE(WrittenSince(before).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, EndPollTest,
                         ::testing::Values(EndPollCase{"length_at_first_read", 0x05, 0, true},
                                           EndPollCase{"length_mid_poll", 0x05, 4, true},
                                           EndPollCase{"length_at_last_read", 0x03, 9, true},
                                           EndPollCase{"late_complement", 0xF6, 3, false},
                                           EndPollCase{"late_complement_at_last_read", 0xF6, 9,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedFixture, ALengthByteAfterTheEndPollIsLeftForItsOwnEvent) {
    int testerBytes = 0;
    auto unit = line->onWrite;
    line->onWrite = [&](std::uint8_t b) {
        unit(b);
        if (++testerBytes == 7) line->PushAt(clock.Now() + std::chrono::milliseconds(11), {0x05});
    };
    UnitBlock(0x04, 0x09);
    EXPECT_EQ(line->Waiting(), 1u) << "the poll ended before the byte came";
}

}  // namespace
}  // namespace vpdiag::testing
