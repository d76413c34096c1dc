// The reading of the current dialogue, as the observer's events build it.
#include "reading/assembly.h"

#include <gtest/gtest.h>

namespace vpdiag {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point kT0 = WallClock::time_point{} + 1'700'000'000s;

std::string Describe(std::uint8_t code) { return "entry " + FaultCodeText(code); }

// An answer whose every record has a button.
FaultRecords Buttons(std::vector<ShownFault> records) {
    return {.shown = records, .held = records, .noneFound = records.empty()};
}

class AssemblyTest : public ::testing::Test {
  protected:
    ReadingAssembly a{Describe};

    void Identify(WallClock::time_point at) {
        a.Field(IdentNumber::kOriginal, "0281010254", at);
        a.Field(IdentNumber::kSerial, "12345678 9", at);
        a.Field(IdentNumber::kId, "ABC    1234", at);
        a.Field(IdentNumber::kBosch, "0 470 506 041", at);
    }
};

TEST_F(AssemblyTest, ADialogueFromIdentificationToClears) {
    EXPECT_FALSE(a.HasReading());
    a.Begin("/dev/ttyUSB0", "FTDI FT232R USB UART", "1.2.3", kT0);
    Identify(kT0 + 2s);
    EXPECT_EQ(a.IdentificationComplete(kT0 + 2s), ReadingAssembly::Completed::kIdentification);
    EXPECT_FALSE(a.Current().faults.has_value());

    // The count is the unit's byte: 0xFF is 255 occurrences, not -1.
    EXPECT_EQ(a.FaultsRead(Buttons({{0x52, 12}, {0x5A, 0xFF}}), kT0 + 5s),
              ReadingAssembly::Completed::kFaults);
    EXPECT_EQ(a.Cleared(kT0 + 7s), ReadingAssembly::Completed::kClear);
    EXPECT_EQ(a.Cleared(kT0 + 9s), ReadingAssembly::Completed::kClear);

    const Reading& r = a.Current();
    EXPECT_TRUE(a.HasReading());
    EXPECT_EQ(r.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.portDescription, "FTDI FT232R USB UART");
    EXPECT_EQ(r.toolVersion, "1.2.3");
    EXPECT_EQ(r.originalNumber, "0281010254");
    EXPECT_EQ(r.serialNumber, "12345678 9");
    EXPECT_EQ(r.idNumber, "ABC    1234");
    EXPECT_EQ(r.boschNumber, "0 470 506 041");
    ASSERT_TRUE(r.faults.has_value());
    ASSERT_EQ(r.faults->size(), 2u);
    EXPECT_EQ((*r.faults)[0].code, 0x52);
    EXPECT_EQ((*r.faults)[0].count, 12);
    EXPECT_EQ((*r.faults)[0].description, "entry 0x52");
    EXPECT_EQ((*r.faults)[1].count, 255);
    EXPECT_EQ(r.clears, (std::vector<WallClock::time_point>{kT0 + 7s, kT0 + 9s}));
    EXPECT_EQ(r.started, kT0);
    EXPECT_EQ(r.finished, kT0 + 9s);
}

// A unit that keeps a code twice: one row per code, in the order the codes
// first came, the count of the later record (the button's hint).
TEST_F(AssemblyTest, ARepeatedCodeIsOneRowWithTheLaterCount) {
    a.Begin("Demo", "", "1", kT0);
    a.FaultsRead(Buttons({{0x56, 2}, {0x5A, 1}, {0x56, 7}}), kT0 + 1s);
    ASSERT_TRUE(a.Current().faults.has_value());
    EXPECT_EQ(*a.Current().faults,
              (std::vector<Fault>{{0x56, 7, "entry 0x56", true}, {0x5A, 1, "entry 0x5A", true}}));
}

// Records the buttons cannot show are held all the same, and named as such.
TEST_F(AssemblyTest, CodesWithoutAButtonAreHeld) {
    struct Case {
        const char* name;
        FaultRecords answer;
        std::vector<Fault> rows;
        std::vector<std::uint8_t> withoutButton;
    };
    const Case cases[] = {
        {"unknown codes only",
         {.shown = {}, .held = {{0x60, 1}, {0xFF, 1}}, .noneFound = false},
         {{0x60, 1, "entry 0x60", false}, {0xFF, 1, "entry 0xFF", false}},
         {0x60, 0xFF}},
        // 0x57 came in the 16th record, past the records the buttons are cut from.
        {"a real fault in the 16th record",
         {.shown = {{0x53, 2}}, .held = {{0x53, 2}, {0x11, 1}, {0x57, 4}}, .noneFound = false},
         {{0x53, 2, "entry 0x53", true},
          {0x11, 1, "entry 0x11", false},
          {0x57, 4, "entry 0x57", false}},
         {0x11, 0x57}},
        // "Errors not found" shows for a zero first record; later ones still count.
        {"errors not found and a later record",
         {.shown = {}, .held = {{0x4F, 3}}, .noneFound = true},
         {{0x4F, 3, "entry 0x4F", false}},
         {0x4F}},
        {"nothing held", {.shown = {}, .held = {}, .noneFound = true}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.Begin("Demo", "", "1", kT0);
        a.FaultsRead(c.answer, kT0 + 1s);
        ASSERT_TRUE(a.Current().faults.has_value());
        EXPECT_EQ(*a.Current().faults, c.rows);
        EXPECT_EQ(CodesWithoutButton(*a.Current().faults), c.withoutButton);
    }
}

TEST_F(AssemblyTest, ALaterAnswerReplacesTheFormerAndNoneFoundIsAnEmptyAnswer) {
    a.Begin("Demo", "", "1", kT0);
    Identify(kT0);
    a.FaultsRead(Buttons({{0x57, 3}}), kT0 + 1s);
    a.Cleared(kT0 + 2s);
    a.FaultsRead({.shown = {}, .held = {}, .noneFound = true}, kT0 + 3s);
    ASSERT_TRUE(a.Current().faults.has_value());
    EXPECT_TRUE(a.Current().faults->empty());
    EXPECT_EQ(a.Current().clears.size(), 1u);
}

TEST_F(AssemblyTest, ANewDialogueForgetsThePreviousReading) {
    a.Begin("Com1", "", "1", kT0);
    Identify(kT0);
    a.FaultsRead(Buttons({{0x50, 1}}), kT0 + 1s);
    a.Cleared(kT0 + 2s);

    a.Begin("Com2", "", "1", kT0 + 60s);
    const Reading& r = a.Current();
    EXPECT_EQ(r.port, "Com2");
    EXPECT_EQ(r.started, kT0 + 60s);
    EXPECT_TRUE(r.boschNumber.empty());
    EXPECT_TRUE(r.serialNumber.empty());
    EXPECT_FALSE(r.faults.has_value());
    EXPECT_TRUE(r.clears.empty());
}

}  // namespace
}  // namespace vpdiag
