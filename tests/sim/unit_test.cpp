// The simulated unit on the in-process line, driven by the small tester, both
// on one virtual clock: the unit's waits and the tester's breaks and
// hang guards cost no real time.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "mini_tester.h"
#include "sim/sim_line.h"

namespace {

using namespace simtest;
using vpsim::FaultRecord;
using vpsim::LineFault;
using vpsim::Scenario;

// The text a tester shows for an identification block, by the places it reads
// (data bytes counted from 1; a zero byte shows as nothing).
std::string Shown(std::uint8_t counter, const std::vector<std::uint8_t>& data) {
    std::string s;
    // Places count from 1 and both ends are included. Places beyond the data are skipped, so short
    // data gives a shorter text instead of a read past the end, and empty data makes add(1, 0),
    // which adds nothing.
    auto add = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i)
            if (i - 1 < data.size() && data[i - 1] != 0) s += static_cast<char>(data[i - 1]);
    };
    switch (counter) {
        case 0:
            add(1, data.size());
            break;
        case 2:
            // The thirteen bytes 123456789ABCD show as "123456789 ABCD": the space is put in here
            // and is not part of the block.
            add(1, 9), s += " ", add(10, 13);
            break;
        case 4:
            add(1, 6), s += "    ", add(7, 10);
            break;
        case 6:
            // Places 1 to 3 are left out, so XXX0470506041 shows as "0 470 506 041": place 4, then
            // 5-7, 8-10 and 11-13.
            add(4, 4), s += " ", add(5, 7), s += " ", add(8, 10), s += " ", add(11, 13);
            break;
    }
    return s;
}

// Puts the unit and a MiniTester on one LockstepClock, with the test's own thread taking the
// tester's side. A test calls Start first, because T(), Line() and Log() dereference pointers that
// are null until then.
class SimUnitTest : public ::testing::Test {
  protected:
    void Start(const Scenario& s, bool echo = true) {
        // The unit is built before the tester, whose descriptor and callbacks come from the unit's
        // line. The callbacks hold that line by reference, so they are good only while this unit
        // lives.
        unit_ = std::make_unique<vpsim::SimulatedUnit>(s, nullptr, echo, vpsim::Trace{}, &clock_);
        auto& line = unit_->Line();
        tester_ = std::make_unique<MiniTester>(
            line.TesterRxFd(), [&line](std::uint8_t b) { line.TesterWrite(&b, 1); },
            [&line](bool on) { line.TesterBreak(on); }, &clock_);
    }
    MiniTester& T() { return *tester_; }
    vpsim::SimLine& Line() { return unit_->Line(); }
    vpsim::UnitLog& Log() { return *unit_->Log(); }
    // Waits on the virtual clock until the unit's log shows `done`; false when
    // the hang guard passed first.
    bool WaitForLog(const std::function<bool(const vpsim::UnitLog::Snapshot&)>& done) {
        // Each look takes a new snapshot of the log. The guard is five seconds of virtual time, so
        // a condition that is never met fails the test without a real wait of that length.
        return clock_.WaitUntil(clock_.Now() + kGuard, [&] { return done(Log().Get()); });
    }

    // Wake-up, synchronisation and the four identification blocks.
    void LinkAndIdentify() {
        // The assertions here leave only this helper, so a caller has to check HasFatalFailure()
        // before going on. On success the unit's next block is the acknowledge with counter 8.
        T().WakeUp();
        ASSERT_TRUE(T().Synchronise());
        for (int i = 0; i < 4; ++i) {
            auto blk = T().Exchange();
            ASSERT_TRUE(blk);
            // Both sides share one count: the unit's block 0 is answered by the tester's 1, so the
            // unit's own blocks carry 0, 2, 4 and 6.
            ASSERT_EQ(blk->counter, 2 * i);
        }
    }

    // Declared first and so destroyed last: the participant, the unit and the tester below all
    // refer to this clock. The tester goes first, before the unit whose line it uses.
    vpdiag::LockstepClock clock_;
    vpdiag::LockstepClock::Participant self_{clock_};  // the test's thread is the tester
    std::unique_ptr<vpsim::SimulatedUnit> unit_;
    std::unique_ptr<MiniTester> tester_;
};

TEST_F(SimUnitTest, WakeUpIdentificationAndAcknowledgeBlocks) {
    const Scenario s = vpsim::DemoScenario();
    Start(s);
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());

    const std::string texts[] = {s.originalNumber, s.serialNumber, s.idNumber, s.boschNumber};
    std::vector<vpsim::Clock::time_point> testerEnds;
    for (int i = 0; i < 5; ++i) {
        auto blk = T().Exchange();
        ASSERT_TRUE(blk) << "block " << i;
        // Exchange ends by writing the tester's end byte, so the last byte written is the moment
        // from which the unit's pause before its next block is measured.
        testerEnds.push_back(Line().WrittenByTester().back().at);
        EXPECT_EQ(blk->counter, 2 * i);
        // The length byte does not count itself, but does count the counter, the title and the end
        // byte: ten data bytes give 13.
        EXPECT_EQ(blk->length, blk->data.size() + 3);
        EXPECT_EQ(blk->end, 0x03);
        if (i < 4) {
            EXPECT_EQ(Shown(blk->counter, blk->data), texts[i]) << "block " << i;
        } else {
            EXPECT_EQ(blk->length, 3);
            EXPECT_EQ(blk->title, 0x09);
        }
    }
    // The Bosch number goes out behind three bytes the tester passes over.
    auto unitBlocks = Log().UnitBlocks();
    ASSERT_EQ(unitBlocks.size(), 5u);
    // Cuts off length, counter and title in front and the end byte behind, leaving the data alone.
    const std::string bosch(unitBlocks[3].begin() + 3, unitBlocks[3].end() - 1);
    EXPECT_EQ(bosch, "XXX0470506041");

    // Exchange returns once the end byte has echoed, which need not mean that the unit has logged
    // the block. Without this wait testerBlocks[4] might not exist yet.
    ASSERT_TRUE(WaitForLog([](const auto& s) { return s.testerBlocks.size() >= 5; }));
    auto snap = Log().Get();
    for (std::uint8_t i = 0; i < 5; ++i) {
        const std::vector<std::uint8_t> want = {0x03, static_cast<std::uint8_t>(2 * i + 1), 0x09,
                                                0x03};
        EXPECT_EQ(snap.testerBlocks[i], want);
    }
    EXPECT_EQ(snap.wakeUps, 1u);
    EXPECT_EQ(snap.syncs, 1u);
    EXPECT_EQ(snap.wrongComplements, 0u);
    EXPECT_EQ(snap.missingComplements, 0u);

    // The line's own times: the synchronisation bytes come one by one, and a
    // block starts only after the tester has stopped polling behind its end byte.
    std::vector<vpsim::SimLine::Sent> unitBytes;
    // The line's record also holds the echoes of the tester's own bytes. Left in, they would be
    // mistaken for the unit's bytes in the timing checks below.
    for (const auto& b : Line().SentToTester())
        if (!b.echo) unitBytes.push_back(b);
    ASSERT_GE(unitBytes.size(), 3u);
    EXPECT_EQ(unitBytes[0].byte, 0x55);
    EXPECT_EQ(unitBytes[1].byte, 0x8C);
    EXPECT_EQ(unitBytes[2].byte, 0x51);
    EXPECT_GE(unitBytes[1].at - unitBytes[0].at, 5ms);
    EXPECT_GE(unitBytes[2].at - unitBytes[1].at, 5ms);
    // Stops one short of the last tester block, since nothing in this test waits for a unit block
    // after it.
    for (std::size_t i = 0; i + 1 < testerEnds.size(); ++i) {
        auto next = std::find_if(unitBytes.begin(), unitBytes.end(),
                                 [&](const auto& b) { return b.at > testerEnds[i]; });
        ASSERT_NE(next, unitBytes.end());
        EXPECT_GE(next->at - testerEnds[i], 25ms) << "after tester block " << i;
    }
}

TEST_F(SimUnitTest, OffersTheSynchronisationAgainWhenTheTesterMissedIt) {
    Start(vpsim::DemoScenario());
    T().WakeUp();
    ASSERT_TRUE(T().ExpectSyncBytes());  // left unanswered, as by a tester that lost a byte
    ASSERT_TRUE(T().Synchronise());
    auto blk = T().Exchange();
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->counter, 0);
    auto snap = Log().Get();
    EXPECT_EQ(snap.wakeUps, 1u);
    EXPECT_EQ(snap.syncsOffered, 2u);
    EXPECT_EQ(snap.syncs, 1u);
}

struct FaultCase {
    const char* name;
    std::vector<FaultRecord> faults;
    std::vector<std::size_t> split;
    bool zeroRecord;
    std::vector<std::size_t> blockSizes;  // data bytes of the fault blocks before the data-less one
};

class SimUnitFaultTest : public SimUnitTest, public ::testing::WithParamInterface<FaultCase> {};

// Each record goes out as eight bytes, code, count and six more, with zeros for the empty one, so
// three faults make the 24 data bytes that the block sizes below add up to.
std::vector<FaultRecord> ThreeFaults() {
    return {{0x50, 7, {1, 2, 3, 4, 5, 6}}, {0x53, 2, {7, 8, 9, 10, 11, 12}}, {0x5A, 255, {}}};
}

// Reads the list, clears it and reads again. A request travels as the title of the tester's
// answer, so its effect shows in the unit's following block, never in the one that Exchange
// returns for the same call.
TEST_P(SimUnitFaultTest, ReadsFaultsAcrossBlocksThenClears) {
    const FaultCase& c = GetParam();
    Scenario s = vpsim::DemoScenario();
    s.faults = c.faults;
    s.faultSplit = c.split;
    s.zeroRecordWhenEmpty = c.zeroRecord;
    Start(s);
    LinkAndIdentify();
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::uint8_t> want;
    for (const FaultRecord& r : c.faults) {
        want.push_back(r.code);
        want.push_back(r.count);
        want.insert(want.end(), r.more.begin(), r.more.end());
    }
    if (c.faults.empty() && c.zeroRecord) want.assign(8, 0);

    // Ask on the acknowledge block; the answer follows with the next counter.
    auto ack = T().Exchange(0x07);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->counter, 8);
    std::vector<std::uint8_t> got;
    std::uint8_t counter = 10;
    // With no faults and no zero record this list is empty, and the data-less block follows the
    // request directly.
    for (std::size_t size : c.blockSizes) {
        auto blk = T().Exchange();
        ASSERT_TRUE(blk);
        EXPECT_EQ(blk->counter, counter);
        EXPECT_EQ(blk->data.size(), size);
        EXPECT_NE(blk->length, 3);
        got.insert(got.end(), blk->data.begin(), blk->data.end());
        counter += 2;
    }
    EXPECT_EQ(got, want);
    auto last = T().Exchange();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->length, 3) << "the list ends with a block without data";
    // This block was received before the 0x05 went out, so it says nothing about the clearing; the
    // block after it is the unit's answer.
    auto after = T().Exchange(0x05);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->length, 3);

    // Cleared: the next acknowledge follows, and a new request finds nothing.
    auto cleared = T().Exchange(0x07);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->length, 3);
    EXPECT_TRUE(Log().StoredFaults().empty());
    EXPECT_EQ(Log().Get().faultClears, 1u);
    if (c.zeroRecord) {
        auto zero = T().Exchange();
        ASSERT_TRUE(zero);
        EXPECT_EQ(zero->data, std::vector<std::uint8_t>(8, 0));
    }
    auto end = T().Exchange();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->length, 3);
    // Both requests count as reads, including one that finds no faults.
    EXPECT_EQ(Log().Get().faultReads, 2u);
}

// The last split size repeats until the data is used up, and the final block takes what is left:
// {5, 13} over 24 bytes gives 5, 13 and 6. An empty split sends these 24 bytes as one block.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimUnitFaultTest,
    ::testing::Values(FaultCase{"SplitSixteenEight", ThreeFaults(), {16, 8}, false, {16, 8}},
                      FaultCase{"OneBlock", ThreeFaults(), {}, false, {24}},
                      FaultCase{"LastSizeRepeats", ThreeFaults(), {8}, false, {8, 8, 8}},
                      FaultCase{"UnevenSplit", ThreeFaults(), {5, 13}, false, {5, 13, 6}},
                      FaultCase{"NoFaults", {}, {16, 8}, false, {}},
                      FaultCase{"NoFaultsZeroRecord", {}, {}, true, {8}}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks and bytes count from 0, so byte 0 is the length, 1 the counter, 2 the title and 3 the
// first data byte. For kSilentAfterBlocks, block is how many are exchanged before the silence. The
// flip is XORed into the byte sent.
LineFault Fault(LineFault::Kind kind, unsigned block, unsigned byte = 0, std::uint8_t flip = 0x01) {
    LineFault f;
    f.kind = kind;
    f.block = block;
    f.byte = byte;
    f.flip = flip;
    return f;
}

TEST_F(SimUnitTest, DroppedByteEndsTheDialogueAndANewWakeUpRecovers) {
    Scenario s = vpsim::DemoScenario();
    s.lineFaults = {Fault(LineFault::Kind::kDropUnitByte, 1, 3)};
    Start(s);
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    ASSERT_TRUE(T().Exchange());
    // The unit waits for the complement of a byte that never came; neither side moves.
    EXPECT_FALSE(T().ReceiveBlock(300ms));
    ASSERT_TRUE(WaitForLog(
        [](const auto& s) { return s.missingComplements >= 1 && s.dialoguesDropped >= 1; }));

    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    // Three blocks go past block 1, where the byte was dropped, which shows that the fault does
    // not strike again in the second dialogue.
    for (int i = 0; i < 3; ++i) {
        auto blk = T().Exchange();
        ASSERT_TRUE(blk);
        EXPECT_EQ(blk->counter, 2 * i);
    }
    EXPECT_EQ(Log().Get().syncs, 2u);
}

TEST_F(SimUnitTest, FallsSilentAfterBlocksUntilTheNextWakeUp) {
    Scenario s = vpsim::DemoScenario();
    s.lineFaults = {Fault(LineFault::Kind::kSilentAfterBlocks, 2)};
    Start(s);
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    ASSERT_TRUE(T().Exchange());
    ASSERT_TRUE(T().Exchange());
    EXPECT_FALSE(T().ReceiveBlock(300ms));
    ASSERT_TRUE(WaitForLog([](const auto& s) { return s.dialoguesDropped >= 1; }));

    // The fault was for the first dialogue only.
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(T().Exchange()) << "block " << i;
}

TEST_F(SimUnitTest, NewWakeUpInTheMiddleOfADialogueStartsAfresh) {
    Start(vpsim::DemoScenario());
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    ASSERT_TRUE(T().Exchange());
    ASSERT_TRUE(T().Exchange());
    T().WakeUp();
    // The tester would purge here: drop what the unit left before the break.
    Line().TesterPurgeInput();
    ASSERT_TRUE(T().Synchronise());
    auto blk = T().Exchange();
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->counter, 0);
    auto snap = Log().Get();
    EXPECT_EQ(snap.syncs, 2u);
    EXPECT_EQ(snap.dialoguesDropped, 1u);
}

TEST_F(SimUnitTest, CorruptedByteIsNoticedByItsComplementAndTheDialogueGoesOn) {
    Scenario s = vpsim::DemoScenario();
    // The tester complements what it hears, so the flip comes back to the unit. A 0x30 sent as
    // 0x10 is answered with 0xEF where 0xCF was due, and the unit counts one wrong complement.
    s.lineFaults = {Fault(LineFault::Kind::kCorruptUnitByte, 0, 3, 0x20)};
    Start(s);
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());
    auto blk = T().Exchange();
    ASSERT_TRUE(blk);
    ASSERT_FALSE(blk->data.empty());
    EXPECT_EQ(blk->data[0], s.originalNumber[0] ^ 0x20);
    auto next = T().Exchange();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->counter, 2);
    EXPECT_EQ(Log().Get().wrongComplements, 1u);
}

TEST_F(SimUnitTest, ComplementFaultsOfTheUnitLeaveTheDialogueRunning) {
    Scenario s = vpsim::DemoScenario();
    s.lineFaults = {Fault(LineFault::Kind::kMissComplement, 0, 1),
                    Fault(LineFault::Kind::kWrongComplement, 1, 2, 0x10)};
    Start(s);
    T().WakeUp();
    ASSERT_TRUE(T().Synchronise());

    auto blk = T().ReceiveBlock();
    ASSERT_TRUE(blk);
    // The unanswered counter costs this whole wait, hence 300 ms instead of the guard. SendBlock
    // records the gap as nullopt and still sends the title and the end byte.
    auto answers = T().SendBlock(1, 0x09, 300ms);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], std::optional<std::uint8_t>(0xFC));
    EXPECT_EQ(answers[1], std::nullopt) << "the counter goes unanswered";
    EXPECT_EQ(answers[2], std::optional<std::uint8_t>(0xF6));

    blk = T().ReceiveBlock();
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->counter, 2);
    answers = T().SendBlock(3, 0x09);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::optional<std::uint8_t>(0xF6 ^ 0x10))
        << "the title's answer is wrong";

    blk = T().Exchange();
    ASSERT_TRUE(blk);
    EXPECT_EQ(blk->counter, 4);
}

TEST_F(SimUnitTest, WithoutEchoTheTesterHearsOnlyTheUnit) {
    Start(vpsim::DemoScenario(), /*echo=*/false);
    T().WakeUp();
    ASSERT_TRUE(T().ExpectSyncBytes());
    const std::uint8_t ae = 0xAE;
    // Written straight to the line because MiniTester::Write waits for an echo: it would take the
    // block's length byte for one and fail.
    Line().TesterWrite(&ae, 1);
    // The first thing back is the block's length byte, not 0xAE.
    auto b = T().ReadByte();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, vpsim::DemoScenario().originalNumber.size() + 3);
}

}  // namespace
