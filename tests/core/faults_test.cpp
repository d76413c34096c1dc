// Fault collection, cutting into records and the buttons with their hints.
#include <gtest/gtest.h>

#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FaultCase {
    const char* name;
    std::vector<Bytes> blocks;  // data bytes of each block of the answer
    std::set<int> buttons;
    std::map<int, std::string> hints;  // code -> count text
    bool status;
    // What the observer hears: every record whose code byte is not zero.
    std::vector<ShownFault> held;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The fault answers the dialogue hands to its observer.
struct AnswerLog : DialogueObserver {
    std::vector<FaultRecords> answers;
    void FaultsRead(const FaultRecords& answer) override { answers.push_back(answer); }
};

class FaultsTest : public LinkedFixture, public ::testing::WithParamInterface<FaultCase> {
  protected:
    FaultsTest() { link.observer = &log_; }
    AnswerLog log_;

    // "Check for errors", the request block, the answer and the empty block.
    void Answer(const std::vector<Bytes>& blocks) {
        Button4Click(link);
        UnitBlock(counter_, 0x09);
        counter_ += 2;
        for (const Bytes& data : blocks) {
            UnitBlock(counter_, 0xFC, data);
            counter_ += 2;
        }
        UnitBlock(counter_, 0xFC);
        counter_ += 2;
        EXPECT_TRUE(ui.TimerOn(Timer::Timer2));
        Timer2Timer(link);
    }
    std::uint8_t counter_ = 0x20;
};

Bytes Record(std::uint8_t code, std::uint8_t count) { return {code, count, 1, 2, 3, 4, 5, 6}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes Filled(std::size_t n, std::uint8_t code) {
    Bytes b(n, 0x11);
    for (std::size_t i = 0; i < n; i += 8) b[i] = code;
    return b;
}
std::vector<ShownFault> Held(std::initializer_list<std::pair<ShownFault, int>> runs) {
    std::vector<ShownFault> all;
    for (const auto& [record, times] : runs) all.insert(all.end(), times, record);
    return all;
}

TEST_P(FaultsTest, AnswerShowsButtonsAndHints) {
    const FaultCase& c = GetParam();
    Answer(c.blocks);
    EXPECT_EQ(ui.VisibleFaultCodes(), c.buttons);
    for (int code = 0x50; code <= 0x5E; ++code) {
        const Control button = *FaultButton(static_cast<std::uint8_t>(code));
        auto it = c.hints.find(code);
        EXPECT_EQ(ui.Hint(button), it == c.hints.end() ? "" : "Сетчик ошибок " + it->second)
            << std::hex << code;
    }
    EXPECT_EQ(ui.Visible(Control::status, true), c.status);
    EXPECT_FALSE(st.FaultMode);
    EXPECT_FALSE(ui.TimerOn(Timer::Timer2));
    EXPECT_TRUE(ui.Enabled(Control::Button4, false));
    EXPECT_TRUE(ui.Enabled(Control::Button1, false));

    // The observer hears the buttons and, besides them, every record held.
    ASSERT_EQ(log_.answers.size(), 1u);
    const FaultRecords& heard = log_.answers.front();
    EXPECT_EQ(heard.noneFound, c.status);
    std::set<int> shown;
    for (const ShownFault& f : heard.shown) shown.insert(f.code);
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(heard.held, c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FaultsTest,
    ::testing::Values(
        FaultCase{"empty_answer", {}, {}, {}, true, {}},
        FaultCase{"two_faults_one_block",
                  {Cat({Record(0x50, 7), Record(0x53, 2)})},
                  {0x50, 0x53},
                  {{0x50, "7"}, {0x53, "2"}},
                  false,
                  {{0x50, 7}, {0x53, 2}}},
        FaultCase{"records_across_blocks",
                  {{0x50, 7, 0, 0, 0}, {0, 0, 0, 0x53, 2}},
                  {0x50, 0x53},
                  {{0x50, "7"}, {0x53, "2"}},
                  false,
                  {{0x50, 7}, {0x53, 2}}},
        FaultCase{"first_code_one",
                  {Cat({Record(0x01, 1), Record(0x5A, 3)})},
                  {0x5A},
                  {{0x5A, "3"}},
                  false,
                  {{0x01, 1}, {0x5A, 3}}},
        FaultCase{"zero_first_and_52_later",
                  {Cat({Record(0, 0), Record(0x11, 1), Record(0x52, 9)})},
                  {0x52},
                  {{0x52, "9"}},
                  true,
                  {{0x11, 1}, {0x52, 9}}},
        FaultCase{"duplicate_code_later_count_wins",
                  {Cat({Record(0x55, 1), Record(0x50, 2), Record(0x51, 3), Record(0x55, 4)})},
                  {0x50, 0x51, 0x55},
                  {{0x50, "2"}, {0x51, "3"}, {0x55, "4"}},
                  false,
                  {{0x55, 1}, {0x50, 2}, {0x51, 3}, {0x55, 4}}},
        FaultCase{"counts_0_and_255",
                  {Cat({Record(0x5E, 0), Record(0x5D, 255)})},
                  {0x5D, 0x5E},
                  {{0x5E, "0"}, {0x5D, "255"}},
                  false,
                  {{0x5E, 0}, {0x5D, 255}}},
        FaultCase{"twelve_bytes",
                  {{0x56, 1, 0, 0, 0, 0, 0, 0, 0x57, 8, 0xEE, 0xEE}},
                  {0x56, 0x57},
                  {{0x56, "1"}, {0x57, "8"}},
                  false,
                  {{0x56, 1}, {0x57, 8}}},
        // No button for these, but the unit holds them.
        FaultCase{"codes_4F_5F",
                  {Cat({Record(0x4F, 1), Record(0x5F, 1)})},
                  {},
                  {},
                  false,
                  {{0x4F, 1}, {0x5F, 1}}},
        FaultCase{"codes_60_FF",
                  {Cat({Record(0x60, 1), Record(0xFF, 1)})},
                  {},
                  {},
                  false,
                  {{0x60, 1}, {0xFF, 1}}},
        // 300 bytes: records 0..14 come from the first 120 and have buttons;
        // record 15 (byte 121) never gets one, yet the unit holds it and the
        // records after it, up to the 255 bytes kept (the last one at byte 248).
        FaultCase{"three_hundred_bytes",
                  {Filled(112, 0x58), Cat({Record(0x59, 5), Record(0x5B, 6)}), Filled(172, 0x5C)},
                  {0x58, 0x59},
                  {{0x58, "17"}, {0x59, "5"}},
                  false,
                  Held({{{0x58, 17}, 14}, {{0x59, 5}, 1}, {{0x5B, 6}, 1}, {{0x5C, 17}, 16}})},
        // A record cut short by the answer's end: its code came, its count did not.
        FaultCase{"last_record_cut_after_its_code",
                  {Cat({Record(0x51, 2), {0x60}})},
                  {0x51},
                  {{0x51, "2"}},
                  false,
                  {{0x51, 2}, {0x60, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

class FaultSequenceTest : public FaultsTest {};

TEST_F(FaultSequenceTest, FaultBytesKeepTheFirst255) {
    Button4Click(link);
    UnitBlock(0x00, 0x09);
    ASSERT_TRUE(st.FaultMode);
    Bytes data(250);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    UnitBlock(0x02, 0xFC, data);
    UnitBlock(0x04, 0xFC, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
    EXPECT_EQ(st.FaultBytes.count, 255);
    EXPECT_EQ(st.FaultBytes.bytes[249], 249);
    EXPECT_EQ(st.FaultBytes.bytes[254], 0xA4);
}

TEST_F(FaultSequenceTest, NewRequestHidesTheOldResultAndIgnoresItsRest) {
    Answer({Cat({Record(0x50, 1)})});
    ASSERT_EQ(ui.VisibleFaultCodes(), (std::set<int>{0x50}));

    // A read in progress, then a new request: the rest of the old answer is
    // not collected and its end shows nothing.
    Button4Click(link);
    UnitBlock(0x40, 0x09);  // carries 0x07
    UnitBlock(0x42, 0xFC, Record(0x51, 1));
    Button4Click(link);
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    UnitBlock(0x44, 0xFC, Record(0x52, 2));  // the tester's block carries the new 0x07
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    UnitBlock(0x46, 0xFC, Record(0x53, 3));
    UnitBlock(0x48, 0xFC);
    Timer2Timer(link);
    EXPECT_EQ(ui.VisibleFaultCodes(), (std::set<int>{0x53}));
}

TEST_F(FaultSequenceTest, ReadCutOffByStartShowsNothing) {
    Button4Click(link);
    UnitBlock(0x00, 0x09);
    UnitBlock(0x02, 0xFC, Record(0x51, 1));
    Button3Click(link);
    st.SyncWindow.SetCount(3);
    Synchronise();
    // The new dialogue's identification blocks are not cut into records.
    UnitBlock(0x00, 0xF6, {0x50, 0x01});
    UnitBlock(0x02, 0xF6);
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    EXPECT_FALSE(ui.Visible(Control::status, true));
    EXPECT_FALSE(ui.TimerOn(Timer::Timer2));
}

TEST_F(FaultSequenceTest, ResetWithinTheDisplayDelayKeepsTheOldButtonsAway) {
    Button4Click(link);
    UnitBlock(0x00, 0x09);
    UnitBlock(0x02, 0xFC, Record(0x57, 3));
    UnitBlock(0x04, 0xFC);
    ASSERT_TRUE(ui.TimerOn(Timer::Timer2));
    Button4Click(link);
    EXPECT_FALSE(ui.TimerOn(Timer::Timer2));
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
}

TEST_F(FaultSequenceTest, ClickShowsTheEntryOnce) {
    ShowFaultText(link, 0x5A);
    ShowFaultText(link, 0x5A);
    const std::string text = ui.Text(Control::Memo2);
    EXPECT_EQ(text.rfind("Код неисправности 5A\n\nОписание неисправности:\n", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
}

}  // namespace
}  // namespace vpdiag::testing

namespace vpdiag::testing {
namespace {

class ClearRaceTest : public FaultSequenceTest {};

// A Timer2 tick already due when a clear is carried out on the link thread
// (it waited on the lock, or its event was queued) must not bring the
// cleared buttons and hints back.
TEST_F(ClearRaceTest, ATickDueAfterAClearShowsNothing) {
    Button4Click(link);
    UnitBlock(0x00, 0x09);
    UnitBlock(0x02, 0xFC, Record(0x57, 3));
    UnitBlock(0x04, 0xFC);
    ASSERT_TRUE(ui.TimerOn(Timer::Timer2));
    // The clear goes out with the next tester block, before the tick runs.
    Button1Click(link);
    UnitBlock(0x06, 0x09);
    ASSERT_FALSE(st.ClearRequest);
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    Timer2Timer(link);  // the tick that was already due
    EXPECT_TRUE(ui.VisibleFaultCodes().empty());
    EXPECT_EQ(ui.Hint(Control::t57), "");
}

}  // namespace
}  // namespace vpdiag::testing
