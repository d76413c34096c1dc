// The reading of the current dialogue, as the observer's events build it.
#include "reading/assembly.h"

#include <gtest/gtest.h>

namespace vpdiag {
namespace {

using namespace std::chrono_literals;

const WallClock::time_point kT0 = WallClock::time_point{} + 1'700'000'000s;

std::string Describe(std::uint8_t code) { return "entry " + FaultCodeText(code); }

class AssemblyTest : public ::testing::Test {
  protected:
    ReadingAssembly a{Describe};

    void Identify(WallClock::time_point at) {
        a.Field(Control::Or_name, "0281010254", at);
        a.Field(Control::Id, "12345678 9", at);
        a.Field(Control::S_n, "ABC    1234", at);
        a.Field(Control::Id_b, "0 470 506 041", at);
    }
};

TEST_F(AssemblyTest, ADialogueFromIdentificationToClears) {
    EXPECT_FALSE(a.HasReading());
    a.Begin("/dev/ttyUSB0", "FTDI FT232R USB UART", "1.2.3", kT0);
    a.Field(Control::Memo2, "Проверка Ошибок", kT0 + 1s);  // not an identification field
    Identify(kT0 + 2s);
    EXPECT_EQ(a.IdentificationComplete(kT0 + 2s), ReadingAssembly::Completed::kIdentification);
    EXPECT_FALSE(a.Current().faults.has_value());

    // The count is the unit's byte: 0xFF is 255 occurrences, not -1.
    EXPECT_EQ(a.FaultsRead({{0x52, 12}, {0x5A, 0xFF}}, false, kT0 + 5s),
              ReadingAssembly::Completed::kFaults);
    EXPECT_EQ(a.Cleared(kT0 + 7s), ReadingAssembly::Completed::kClear);
    EXPECT_EQ(a.Cleared(kT0 + 9s), ReadingAssembly::Completed::kClear);

    const Reading& r = a.Current();
    EXPECT_TRUE(a.HasReading());
    EXPECT_EQ(r.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.portDescription, "FTDI FT232R USB UART");
    EXPECT_EQ(r.toolVersion, "1.2.3");
    // The captions above the fields: "Id" holds the serial number, "S_n" the id number.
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

TEST_F(AssemblyTest, ALaterAnswerReplacesTheFormerAndNoneFoundIsAnEmptyAnswer) {
    a.Begin("Demo", "", "1", kT0);
    Identify(kT0);
    a.FaultsRead({{0x57, 3}}, false, kT0 + 1s);
    a.Cleared(kT0 + 2s);
    a.FaultsRead({}, true, kT0 + 3s);
    ASSERT_TRUE(a.Current().faults.has_value());
    EXPECT_TRUE(a.Current().faults->empty());
    EXPECT_EQ(a.Current().clears.size(), 1u);
}

TEST_F(AssemblyTest, ANewDialogueForgetsThePreviousReading) {
    a.Begin("Com1", "", "1", kT0);
    Identify(kT0);
    a.FaultsRead({{0x50, 1}}, false, kT0 + 1s);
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
