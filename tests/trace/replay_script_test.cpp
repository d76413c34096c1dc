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
