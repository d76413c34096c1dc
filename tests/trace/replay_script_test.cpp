// What the replay makes of a trace: one dialogue per wake-up, each unit byte
// tied to the tester byte it followed and delayed as in the trace.
#include <gtest/gtest.h>

#include "sim/replay.h"

namespace vpsim {
namespace {

using std::chrono::microseconds;
using vpdiag::trace::Kind;
using vpdiag::trace::Record;
using vpdiag::trace::Role;

Record Rec(std::int64_t us, Kind kind, std::uint8_t byte = 0) {
    Record r;
    r.us = us;
    r.kind = kind;
    r.byte = byte;
    r.role = Role::kData;
    return r;
}

TEST(ReplayScriptTest, UnitBytesFollowTheirTesterBytesWithTheTracedGaps) {
    const std::vector<Record> trace = {
        // Before any wake-up the unit offered a byte by itself.
        Rec(500, Kind::kUnitByte, 0x55),
        // "Start communication": the wake-up, then the purge.
        Rec(1'000'000, Kind::kBreakOn),
        Rec(1'200'000, Kind::kBreakOff),
        Rec(1'400'000, Kind::kBreakOn),
        Rec(1'900'000, Kind::kBreakOff),
        Rec(1'900'050, Kind::kPurge),
        Rec(1'960'000, Kind::kUnitByte, 0x55),  // 60 ms after the release
        Rec(1'975'000, Kind::kUnitByte, 0x8C),  // 15 ms after the previous unit byte
        Rec(1'990'000, Kind::kUnitByte, 0x51),
        Rec(1'990'100, Kind::kTesterByte, 0xAE),
        Rec(1'991'000, Kind::kEcho, 0xAE),      // the line's echo, 0.9 ms after
        Rec(2'031'000, Kind::kUnitByte, 0x03),  // a block 40.9 ms after the answer
        Rec(2'031'100, Kind::kTesterByte, 0xFC),
        Rec(2'032'000, Kind::kEcho, 0xFC),
        Rec(2'034'000, Kind::kCounter, 0x00),
        Rec(2'034'100, Kind::kTesterByte, 0xFF),
        Rec(2'040'000, Kind::kTesterByte, 0x03),  // the tester's block: one complement
        Rec(2'046'000, Kind::kComplement, 0xFC),  // late, 6 ms after
        Rec(2'046'100, Kind::kTesterByte, 0x01),  // and none for this one
        // Woken again: a new dialogue, counted afresh.
        Rec(5'000'000, Kind::kBreakOn),
        Rec(5'500'000, Kind::kBreakOff),
        Rec(5'500'010, Kind::kPurge),
        Rec(5'510'000, Kind::kUnitByte, 0x55),
    };
    const ReplayScript s = BuildReplayScript(trace);
    ASSERT_EQ(s.dialogues.size(), 3u);

    EXPECT_FALSE(s.dialogues[0].wakeUp);
    ASSERT_EQ(s.dialogues[0].steps.size(), 1u);

    const ReplayDialogue& d = s.dialogues[1];
    EXPECT_TRUE(d.wakeUp);
    EXPECT_EQ(d.testerBytes, 5u);
    struct Want {
        unsigned after;
        std::int64_t delayUs;
        std::uint8_t byte;
        bool echo;
    };
    const std::vector<Want> want = {
        {0, 60'000, 0x55, false}, {0, 15'000, 0x8C, false}, {0, 15'000, 0x51, false},
        {1, 900, 0xAE, true},     {1, 40'900, 0x03, false}, {2, 900, 0xFC, true},
        {2, 1'900, 0x00, false},  {4, 5'000, 0xFC, false},  // polled: 1 ms sooner
    };
    ASSERT_EQ(d.steps.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d.steps[i].afterTesterBytes, want[i].after) << i;
        EXPECT_EQ(d.steps[i].delay, microseconds(want[i].delayUs)) << i;
        EXPECT_EQ(d.steps[i].byte, want[i].byte) << i;
        EXPECT_EQ(d.steps[i].echo, want[i].echo) << i;
    }

    ASSERT_EQ(s.dialogues[2].steps.size(), 1u);
    EXPECT_EQ(s.dialogues[2].steps[0].afterTesterBytes, 0u);
    EXPECT_EQ(s.dialogues[2].steps[0].delay, microseconds(10'000));
    EXPECT_EQ(s.UnitSteps(), 1u + 6u + 1u);
}

}  // namespace
}  // namespace vpsim

namespace vpsim {
namespace {

// A hole in the trace ends the dialogue it falls in; what follows it up to
// the next wake-up is left out, not joined to the bytes before the hole.
TEST(ReplayScriptTest, AHoleEndsItsDialogueAndIsNotSplicedOver) {
    Record hole = Rec(2'100'000, Kind::kDropped);
    hole.count = 40;
    const std::vector<Record> trace = {
        Rec(1'000'000, Kind::kBreakOn),
        Rec(1'200'000, Kind::kBreakOff),
        Rec(1'400'000, Kind::kBreakOn),
        Rec(1'900'000, Kind::kBreakOff),
        Rec(1'900'050, Kind::kPurge),
        Rec(1'960'000, Kind::kUnitByte, 0x55),
        Rec(1'990'100, Kind::kTesterByte, 0xAE),
        hole,
        Rec(2'500'000, Kind::kUnitByte, 0x0D),  // mid-block after the hole
        Rec(2'500'100, Kind::kTesterByte, 0xF2),
        Rec(3'000'000, Kind::kBreakOn),
        Rec(3'200'000, Kind::kBreakOff),
        Rec(3'400'000, Kind::kBreakOn),
        Rec(3'900'000, Kind::kBreakOff),
        Rec(3'900'050, Kind::kPurge),
        Rec(3'960'000, Kind::kUnitByte, 0x55),
    };
    const ReplayScript script = BuildReplayScript(trace);
    ASSERT_EQ(script.dialogues.size(), 2u);
    ASSERT_EQ(script.dialogues[0].steps.size(), 1u);
    EXPECT_EQ(script.dialogues[0].steps[0].byte, 0x55);
    EXPECT_EQ(script.dialogues[0].testerBytes, 1u);
    ASSERT_EQ(script.dialogues[1].steps.size(), 1u);
    EXPECT_TRUE(script.dialogues[1].wakeUp);
    EXPECT_EQ(script.dialogues[1].testerBytes, 0u);
}

// A line without breaks on which the tester is absent at first: the unit's
// first offer goes unanswered, the second is answered. Time passes only as
// the replay asks for it.
class AbsentThenPresentTester : public UnitLine {
  public:
    LineEvent Next(Clock::time_point deadline, std::stop_token) override {
        // Stopped once the dialogue is through, or when the replay only idles.
        if (done || ++calls > 1000) return {LineEvent::Kind::kStopped, 0, Clock::now()};
        if (!answers.empty()) {
            const std::uint8_t b = answers.front();
            answers.erase(answers.begin());
            return {LineEvent::Kind::kByte, b, Clock::now()};
        }
        return {LineEvent::Kind::kTimeout, 0, deadline};
    }
    void Idle(Clock::time_point, std::stop_token) override {}
    void Put(std::uint8_t b) override {
        put.push_back(b);
        if (b == 0x55 && ++offers == 2) answers.push_back(0xAE);  // now a tester is there
        if (b == 0x03) done = true;
    }
    bool SeesBreaks() const override { return false; }

    std::vector<std::uint8_t> put, answers;
    int offers = 0, calls = 0;
    bool done = false;
};

TEST(ReplayTest, ADialogueNobodyAnsweredIsPlayedAgainNotSkipped) {
    ReplayScript script;
    ReplayDialogue d;
    d.steps = {{0, {}, 0x55, false}, {1, {}, 0x03, false}};
    d.testerBytes = 1;
    script.dialogues.push_back(d);
    AbsentThenPresentTester line;
    ReplayOptions options;
    options.autoSyncQuiet = std::chrono::milliseconds(0);
    options.silenceTimeout = std::chrono::milliseconds(0);
    ReplayProgress progress;
    RunReplay(line, script, options, {}, &progress);
    EXPECT_EQ(line.put, (std::vector<std::uint8_t>{0x55, 0x55, 0x03}));
    EXPECT_EQ(progress.dialogues.load(), 1u);
    EXPECT_EQ(progress.given_up.load(), 1u);
}

}  // namespace
}  // namespace vpsim
