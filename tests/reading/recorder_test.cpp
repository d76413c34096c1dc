// A session's reading and what goes to the history, and when.
#include "history/recorder.h"

#include <gtest/gtest.h>

namespace vpdiag {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point kT0 = WallClock::time_point{} + 1'700'000'000s;

// The store as the recorder sees it: the writes, one transaction each.
struct WriteLog : HistorySink {
    std::vector<std::vector<HistoryEvent>> writes;
    int sessions = 0;
    void NewSession() override { ++sessions; }
    void Write(std::vector<HistoryEvent> events) override { writes.push_back(std::move(events)); }
};

std::string Describe(std::uint8_t code) { return "entry " + FaultCodeText(code); }

FaultRecords Answer(std::vector<ShownFault> records) {
    return {.shown = records, .held = records, .noneFound = records.empty()};
}

void Identify(Recorder& r, WallClock::time_point at) {
    r.Field(IdentNumber::kOriginal, "0281010254", at);
    r.Field(IdentNumber::kSerial, "12345678 9", at);
    r.Field(IdentNumber::kId, "ABC    1234", at);
    r.Field(IdentNumber::kBosch, "0 470 506 041", at);
    r.IdentificationComplete(at);
}

std::vector<EventKind> Kinds(const std::vector<HistoryEvent>& events) {
    std::vector<EventKind> kinds;
    for (const HistoryEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

// A command: the identification, the faults, a clear and the answer after
// it go to the history together, or not at all.
TEST(Recorder, ACommandsReadingGoesInOneWriteAtFinish) {
    WriteLog log;
    Recorder r(Describe, &log, Recorder::Mode::kAtFinish);
    r.Linked("Com1", "", "1.2", kT0);
    EXPECT_EQ(log.sessions, 1);
    Identify(r, kT0 + 1s);
    r.FaultsRead(Answer({{0x56, 2}, {0x5A, 1}, {0x56, 7}}), kT0 + 2s);
    r.Cleared(kT0 + 3s);
    r.FaultsRead(Answer({}), kT0 + 4s);
    EXPECT_TRUE(log.writes.empty());

    EXPECT_TRUE(r.Finish());
    ASSERT_EQ(log.writes.size(), 1u);
    const std::vector<HistoryEvent>& events = log.writes[0];
    EXPECT_EQ(Kinds(events), (std::vector<EventKind>{EventKind::Identification, EventKind::Faults,
                                                     EventKind::Clear, EventKind::Faults}));
    for (const HistoryEvent& e : events) {
        EXPECT_EQ(e.sessionKey, r.SessionKey());
        EXPECT_EQ(e.serialNumber, "12345678 9");
        EXPECT_EQ(e.port, "Com1");
    }
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x56, 7}, {0x5A, 1}}));
    EXPECT_EQ(events[1].at, kT0 + 2s);
    EXPECT_EQ(events[2].at, kT0 + 3s);
    EXPECT_TRUE(events[3].faults.empty());
    EXPECT_FALSE(r.Finish());  // nothing twice
    EXPECT_EQ(log.writes.size(), 1u);
}

// The command line wakes the unit again when a dialogue's identification came
// incomplete: the abandoned dialogue leaves nothing behind.
TEST(Recorder, ADialogueAbandonedForANewOneLeavesNothing) {
    WriteLog log;
    Recorder r(Describe, &log, Recorder::Mode::kAtFinish);
    r.Linked("Com1", "", "1", kT0);
    r.IdentificationComplete(kT0 + 1s);
    const std::string first = r.SessionKey();
    r.Linked("Com1", "", "1", kT0 + 5s);
    EXPECT_NE(r.SessionKey(), first);
    EXPECT_TRUE(r.Pending().empty());
    Identify(r, kT0 + 6s);
    ASSERT_TRUE(r.Finish());
    ASSERT_EQ(log.writes.size(), 1u);
    ASSERT_EQ(log.writes[0].size(), 1u);
    EXPECT_EQ(log.writes[0][0].sessionKey, r.SessionKey());
    EXPECT_EQ(log.writes[0][0].boschNumber, "0 470 506 041");
    EXPECT_EQ(log.sessions, 2);
}

// The window: each piece as it completes, all under the dialogue's key; a
// new dialogue, a new key.
TEST(Recorder, TheWindowWritesEachPieceAsItCompletes) {
    WriteLog log;
    Recorder r(Describe, &log, Recorder::Mode::kAsCompleted);
    r.Linked("Demo", "Built-in demo unit", "1", kT0);
    Identify(r, kT0 + 1s);
    ASSERT_EQ(log.writes.size(), 1u);
    r.FaultsRead(Answer({{0x52, 12}}), kT0 + 2s);
    r.Cleared(kT0 + 3s);
    ASSERT_EQ(log.writes.size(), 3u);
    for (const auto& write : log.writes) {
        ASSERT_EQ(write.size(), 1u);
        EXPECT_EQ(write[0].sessionKey, r.SessionKey());
        EXPECT_EQ(write[0].portDescription, "Built-in demo unit");
    }
    EXPECT_EQ(log.writes[1][0].faults, (std::vector<HistoryFaultCount>{{0x52, 12}}));
    EXPECT_FALSE(r.Finish());

    const std::string first = r.SessionKey();
    r.Linked("Demo", "", "1", kT0 + 60s);
    r.IdentificationComplete(kT0 + 61s);
    EXPECT_NE(log.writes.back()[0].sessionKey, first);
}

}  // namespace
}  // namespace vpdiag
