// Bytes that reach the tester late. The line never reorders bytes, so a late
// echo, complement or counter holds up everything behind it; the tester must
// take each for what it is and keep the dialogue in step.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Where on the line the delay strikes, counted in the bytes the tester writes.
// Each round is a unit block (0x04 ctr 0x09 0xA5 0x03: the tester writes four
// complements) and the tester's block (four bytes); the delay strikes in the
// third round, writes 16 to 23.
struct Place {
    const char* name;
    std::size_t write;  // the tester's written byte the late byte belongs to
    bool echo;          // its echo is late; otherwise the unit's answer to it
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

constexpr Place kPlaces[] = {
    {"unit_counter", 16, false},            // the counter after the unit's length byte
    {"echo_of_answer_to_title", 18, true},  // the echo of the tester's complement
    {"whole_tester_block", 20, true},       // all the tester reads during its block
    {"echo_of_tester_title", 22, true},     // the trace: the title's echo
    {"complement_of_tester_title", 22, false},
};

class LateBytesTest : public LinkedFixture,
                      public ::testing::WithParamInterface<std::tuple<Place, int>> {
  protected:
    LateBytesTest() {
        unitAnswersTesterBlock = false;
        line->onWrite = [this](std::uint8_t b) { UnitHears(b); };
    }

    // The unit: its block byte by byte, each after the tester's answer to the
    // one before; then the tester's block, answered but for its end byte.
    void UnitHears(std::uint8_t b) {
        const std::size_t write = line->Written().size() - 1;
        const auto late = lateAnswer.find(write);
        const Clock::time_point at =
            late == lateAnswer.end() ? clock.Now() : clock.Now() + late->second;
        if (sending_) {
            if (b != static_cast<std::uint8_t>(unitBlock_[next_ - 1] ^ 0xFF)) ++wrongAnswers;
            line->PushAt(at, {unitBlock_[next_]});
            if (++next_ == unitBlock_.size()) sending_ = false;
            return;
        }
        testerBlock_.push_back(b);
        if (testerBlock_.size() <= testerBlock_[0]) {
            line->PushAt(at, {static_cast<std::uint8_t>(b ^ 0xFF)});
            return;
        }
        testerBlocks.push_back(testerBlock_);
        testerBlock_.clear();
        counter_ = static_cast<std::uint8_t>(testerBlocks.back()[1] + 1);
        StartBlock(clock.Now() + 20ms);
    }

    void StartBlock(Clock::time_point at) {
        unitBlock_ = {0x04, counter_, 0x09, 0xA5, 0x03};
        unitCounters.push_back(counter_);
        sending_ = true;
        next_ = 1;
        line->PushAt(at, {unitBlock_[0]});
    }

    // Receive events as the port raises them, until the tester has sent
    // `blocks` blocks or the virtual time runs out.
    void Run(std::size_t blocks) {
        StartBlock(clock.Now());
        const Clock::time_point limit = clock.Now() + 30s;
        while (testerBlocks.size() < blocks && clock.Now() < limit) {
            // One more than is waiting: a length byte the tester's end poll
            // put back sits in front of the line's input.
            const std::size_t waiting = line->Waiting();
            Rx(link, waiting + 1);
            if (waiting == 0) clock.Advance(1ms);
        }
    }

    std::map<std::size_t, Clock::duration> lateAnswer;
    std::vector<Bytes> testerBlocks;
    std::vector<std::uint8_t> unitCounters;
    int wrongAnswers = 0;

  private:
    Bytes unitBlock_, testerBlock_;
    std::size_t next_ = 0;
    bool sending_ = false;
    std::uint8_t counter_ = 0;
};

TEST_P(LateBytesTest, TheDialogueStaysInStep) {
    const auto [place, ms] = GetParam();
    (place.echo ? line->lateEcho : lateAnswer)[place.write] = std::chrono::milliseconds(ms);

    Run(6);

    std::string seen;
    for (const Bytes& b : testerBlocks) {
        for (std::uint8_t x : b) seen += " " + std::to_string(x);
        seen += " |";
    }
    ASSERT_EQ(testerBlocks.size(), 6u) << "tester blocks:" << seen << " written:"
                                       << ::testing::PrintToString(line->Written());
    for (std::size_t i = 0; i < testerBlocks.size(); ++i)
        EXPECT_EQ(testerBlocks[i],
                  (Bytes{0x03, static_cast<std::uint8_t>(unitCounters[i] + 1), 0x09, 0x03}))
            << "tester block " << i;
    EXPECT_EQ(wrongAnswers, 0) << "the tester answered a byte with something else";
    EXPECT_EQ(st.BlockCounter, static_cast<std::uint8_t>(unitCounters[5] + 1));
    EXPECT_FALSE(st.InBlock);
    EXPECT_FALSE(st.TesterTurn);
    EXPECT_TRUE(st.Owed.empty());
}

INSTANTIATE_TEST_SUITE_P(Delays, LateBytesTest,
                         ::testing::Combine(::testing::ValuesIn(kPlaces),
                                            ::testing::Values(20, 120, 400)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

// Where the timing holds nothing is owed, and a byte that merely equals an
// old echo is the unit's: a late byte is recognised only while it is owed.
TEST_F(LinkedFixture, ANewByteEndsWhatIsOwedBeforeIt) {
    line->echo = false;
    SendEchoed(link, 0x42);  // the echo never comes
    ASSERT_EQ(st.Owed.size(), 1u);
    line->Push({0x10, 0x42});
    EXPECT_EQ(PollByte(link, 10), 0x10);
    EXPECT_TRUE(st.Owed.empty());
    EXPECT_EQ(PollByte(link, 10), 0x42) << "no longer owed: the unit's byte";
}

TEST_F(LinkedFixture, AReceiveEventOfLateBytesOnlyHandlesNothing) {
    line->echo = false;
    SendEchoed(link, 0xF6);
    line->Push({0xF6});
    Rx(link, 1);
    EXPECT_FALSE(st.InBlock) << "the late echo was taken for a length byte";
    EXPECT_TRUE(line->Written() == Bytes{0xF6});
}

}  // namespace
}  // namespace vpdiag::testing
