// Bytes that reach the tester late. The line never reorders bytes, so a late
// echo, complement or counter holds up everything behind it; the tester must
// take each for what it is and keep the dialogue in step.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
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
    // Wrong answers the tester cannot help when the byte comes after its poll
    // (80 reads): it answers before it knows the byte.
    int wrongAnswersWhenPollMissed = 0;
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

constexpr Place kPlaces[] = {
    // The dialogue's first counter: the tester cannot guess it, answers what
    // it assumed, and takes the real one when it comes.
    {"first_unit_counter", 0, false, 1},
    {"unit_counter", 16, false},            // the counter after the unit's length byte
    {"echo_of_answer_to_title", 18, true},  // the echo of the tester's complement
    {"whole_tester_block", 20, true},       // all the tester reads during its block
    {"echo_of_tester_title", 22, true},     // the trace: the title's echo
    {"complement_of_tester_title", 22, false},
};

class LateLineFixture : public LinkedFixture {
  public:
    LateLineFixture() {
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
        // A unit slow to answer: its answer to the byte before goes out only now.
        if (deferred_) line->PushAt(clock.Now(), {*std::exchange(deferred_, std::nullopt)});
        if (sending_) {
            if (b != static_cast<std::uint8_t>(unitBlock_[next_ - 1] ^ 0xFF)) ++wrongAnswers;
            line->PushAt(at, {unitBlock_[next_]});
            if (++next_ == unitBlock_.size()) sending_ = false;
            return;
        }
        testerBlock_.push_back(b);
        if (testerBlock_.size() <= testerBlock_[0]) {
            if (slowAnswer.count(write))
                deferred_ = static_cast<std::uint8_t>(b ^ 0xFF);
            else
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

    SharedState& State() { return st; }

    std::map<std::size_t, Clock::duration> lateAnswer;
    std::set<std::size_t> slowAnswer;  // answered only after the tester's next byte
    std::vector<Bytes> testerBlocks;
    std::vector<std::uint8_t> unitCounters;
    int wrongAnswers = 0;

  private:
    Bytes unitBlock_, testerBlock_;
    std::size_t next_ = 0;
    bool sending_ = false;
    std::uint8_t counter_ = 0;
    std::optional<std::uint8_t> deferred_;
};

class LateBytesTest : public LateLineFixture,
                      public ::testing::WithParamInterface<std::tuple<Place, int>> {};

// The tester's blocks carry the unit's counters + 1 and the request; the
// tester ends where a dialogue in step ends.
void ExpectInStep(LateLineFixture& f, int wrongAnswers) {
    std::string seen;
    for (const Bytes& b : f.testerBlocks) seen += ::testing::PrintToString(b);
    ASSERT_EQ(f.testerBlocks.size(), 6u) << "tester blocks: " << seen;
    for (std::size_t i = 0; i < f.testerBlocks.size(); ++i)
        EXPECT_EQ(f.testerBlocks[i],
                  (Bytes{0x03, static_cast<std::uint8_t>(f.unitCounters[i] + 1), 0x09, 0x03}))
            << "tester block " << i;
    EXPECT_EQ(f.wrongAnswers, wrongAnswers) << "the tester answered with something else";
    EXPECT_EQ(f.State().BlockCounter, static_cast<std::uint8_t>(f.unitCounters[5] + 1));
    EXPECT_FALSE(f.State().InBlock);
    EXPECT_FALSE(f.State().TesterTurn);
    EXPECT_TRUE(f.State().Owed.empty());
}

TEST_P(LateBytesTest, TheDialogueStaysInStep) {
    const auto [place, ms] = GetParam();
    (place.echo ? line->lateEcho : lateAnswer)[place.write] = std::chrono::milliseconds(ms);
    Run(6);
    ExpectInStep(*this, ms > kCounterPollReads ? place.wrongAnswersWhenPollMissed : 0);
}

// The unit answers the tester's length byte only once the tester, done
// polling, has sent its counter: the complement comes behind that byte's echo.
TEST_F(LateLineFixture, AComplementBehindTheNextEchoIsStillTaken) {
    slowAnswer = {20, 28};
    Run(6);
    ExpectInStep(*this, 0);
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
