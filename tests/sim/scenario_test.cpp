// The pieces of the simulated unit that need no line: identification layouts,
// option lists, the wake-up recognition and the decoding of marked input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/control_unit.h"
#include "sim/fd_line.h"
#include "sim/scenario.h"

namespace {

using namespace std::chrono_literals;
using vpsim::IdentField;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct IdentCase {
    IdentField field;
    std::string text;
    bool fits;
    std::string data;   // the block's data bytes
    std::string shown;  // what a tester shows for them
};

TEST(IdentLayout, DataBytesShowAsTheText) {
    const IdentCase cases[] = {
        {IdentField::kOriginalNumber, "038130107D", true, "038130107D", "038130107D"},
        {IdentField::kSerialNumber, "123456789 ABCD", true, "123456789ABCD", "123456789 ABCD"},
        {IdentField::kIdNumber, "ABCDEF    1234", true, "ABCDEF1234", "ABCDEF    1234"},
        {IdentField::kBoschNumber, "0 470 506 041", true, "XXX0470506041", "0 470 506 041"},
        // Texts that do not fit are made to: their characters fill the places.
        {IdentField::kBoschNumber, "0470506041", false, "XXX0470506041", "0 470 506 041"},
        {IdentField::kSerialNumber, "12345", false, "12345        ", "12345         "},
        {IdentField::kIdNumber, "ABCDEF 1234", false, "ABCDEF1234", "ABCDEF    1234"},
        {IdentField::kOriginalNumber, "", false, "", ""},
    };
    for (const IdentCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vpsim::IdentFits(c.field, c.text), c.fits);
        auto data = vpsim::IdentData(c.field, c.text);
        EXPECT_EQ(data, Bytes(c.data));
        EXPECT_EQ(vpsim::IdentShown(c.field, data), c.shown);
    }
    EXPECT_EQ(vpsim::IdentData(IdentField::kBoschNumber, "0 470 506 041", "VP4"),
              Bytes("VP40470506041"));
}

TEST(IdentLayout, DemoScenarioIsValidAndBadTextsAreNamed) {
    EXPECT_EQ(vpsim::ValidateScenario(vpsim::DemoScenario()), "");
    vpsim::Scenario s = vpsim::DemoScenario();
    s.idNumber = "ABCDEF 1234";
    EXPECT_NE(vpsim::ValidateScenario(s).find("id number"), std::string::npos);
    s = vpsim::DemoScenario();
    s.faultSplit = {16, 0};
    EXPECT_NE(vpsim::ValidateScenario(s), "");
}

TEST(OptionLists, FaultsAndSplit) {
    auto f = vpsim::ParseFaultList("50:7, 0x5a:255");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 2u);
    EXPECT_EQ((*f)[0].code, 0x50);
    EXPECT_EQ((*f)[0].count, 7);
    EXPECT_EQ((*f)[1].code, 0x5A);
    EXPECT_EQ((*f)[1].count, 255);
    EXPECT_TRUE(vpsim::ParseFaultList("none")->empty());
    for (const char* bad : {"50", "50:256", "100:1", "50:7,", "zz:1", "50:-1"})
        EXPECT_FALSE(vpsim::ParseFaultList(bad)) << bad;

    EXPECT_EQ(vpsim::ParseSplit("16,8"), (std::vector<std::size_t>{16, 8}));
    for (const char* bad : {"", "0", "16,,8", "253", "x"})
        EXPECT_FALSE(vpsim::ParseSplit(bad)) << bad;
}

TEST(OptionLists, Utf8TextGoesOutAsWindows1251) {
    EXPECT_EQ(vpsim::Utf8ToCp1251("ТНВД №1 ёЁ"),
              "\xD2\xCD\xC2\xC4 \xB9"
              "1 \xB8\xA8");
    EXPECT_EQ(vpsim::Utf8ToCp1251("a\xE2\x82\xAC"), "a?");  // the euro sign is not in the set
    EXPECT_EQ(vpsim::Utf8ToCp1251("\xD0"), "?");            // cut short
}

// A break pattern as edges at the given times (ms): on, off, on, off, ...
bool Wakes(std::vector<int> edgesMs) {
    vpsim::WakeDetector d;
    const auto t0 = vpsim::Clock::time_point{} + 10s;
    for (std::size_t i = 0; i < edgesMs.size(); ++i) {
        auto kind =
            i % 2 == 0 ? vpsim::LineEvent::Kind::kBreakOn : vpsim::LineEvent::Kind::kBreakOff;
        d.Feed({kind, 0, t0 + std::chrono::milliseconds(edgesMs[i])});
    }
    return d.Woken();
}

TEST(WakeUpPattern, BreakEdges) {
    EXPECT_TRUE(Wakes({0, 200, 400, 900}));            // the tester's pattern
    EXPECT_TRUE(Wakes({0, 160, 300, 720}));            // within tolerance
    EXPECT_TRUE(Wakes({0, 50, 500, 700, 900, 1400}));  // a short break first is passed over
    EXPECT_FALSE(Wakes({0, 100, 300, 800}));           // first break too short
    EXPECT_TRUE(Wakes({0, 196, 400, 596}));            // a CH340's breaks, 196 ms each
    EXPECT_FALSE(Wakes({0, 200, 400, 500}));           // second break too short
    EXPECT_FALSE(Wakes({0, 200, 1500, 2000}));         // released too long between
    EXPECT_FALSE(Wakes({0, 200, 400}));                // still held in the second break
    EXPECT_FALSE(Wakes({0, 500}));                     // one break alone
}

TEST(WakeUpPattern, BreakMarksOfASerialDevice) {
    vpsim::WakeDetector d;
    const auto t0 = vpsim::Clock::time_point{} + 10s;
    d.Feed({vpsim::LineEvent::Kind::kBreakMark, 0, t0});
    EXPECT_FALSE(d.Woken());
    d.Feed({vpsim::LineEvent::Kind::kBreakMark, 0, t0 + 3s});  // too late: a new first break
    EXPECT_FALSE(d.Woken());
    d.Feed({vpsim::LineEvent::Kind::kBreakMark, 0, t0 + 3400ms});
    ASSERT_TRUE(d.Woken());
    // The end of the second break is not seen: it is taken to last 500 ms.
    EXPECT_EQ(d.ReleaseAt(), t0 + 3900ms);
}

using Out = vpsim::ParmrkDecoder::Out;

TEST(MarkedInput, BreaksErrorsAndRealFF) {
    vpsim::ParmrkDecoder dec;
    std::vector<Out> out;
    for (std::uint8_t b : {0x10, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x41, 0x20, 0xFF, 0x33})
        dec.Feed(b, out);
    const std::vector<Out> want = {
        {Out::Kind::kByte, 0x10},    {Out::Kind::kBreak, 0},   {Out::Kind::kByte, 0xFF},
        {Out::Kind::kBadByte, 0x41}, {Out::Kind::kByte, 0x20}, {Out::Kind::kByte, 0xFF},
        {Out::Kind::kByte, 0x33},
    };
    EXPECT_EQ(out, want);
}

TEST(FaultData, RecordsAndTheirBlocks) {
    const std::vector<vpsim::FaultRecord> faults = {{0x57, 3, {1, 2, 3, 4, 5, 6}}, {0x5A, 1, {}}};
    const std::vector<std::uint8_t> data = {0x57, 3, 1, 2, 3, 4, 5, 6, 0x5A, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vpsim::FaultData(faults, false), data);
    EXPECT_TRUE(vpsim::FaultData({}, false).empty());
    EXPECT_EQ(vpsim::FaultData({}, true), std::vector<std::uint8_t>(8, 0));

    // Long fault lists go out in blocks of at most 252 data bytes.
    auto blocks = vpsim::SplitFaultData(std::vector<std::uint8_t>(300, 7), {});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 252u);
    EXPECT_EQ(blocks[1].size(), 48u);
}

}  // namespace
