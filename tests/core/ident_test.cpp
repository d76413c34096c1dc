// The identification fields filled from the unit's first blocks.
#include <gtest/gtest.h>

#include "diagnosis/cp1251.h"
#include "support/link_fixture.h"

namespace vpdiag::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct IdentCase {
    const char* name;
    std::vector<Bytes> earlier;  // whole unit blocks (counter, title, data) received before
    std::uint8_t counter;
    Bytes data;
    Control field;
    std::string text;
};
void PrintTo(const IdentCase& c, std::ostream* os) { *os << c.name; }

// The identification as the observer hears it.
struct IdentLog : DialogueObserver {
    std::vector<std::pair<IdentNumber, std::string>> fields;
    int completed = 0;
    void IdentificationField(IdentNumber field, const std::string& text) override {
        fields.emplace_back(field, text);
    }
    void IdentificationComplete() override { ++completed; }
};

// What the caption above each control says it holds.
IdentNumber Captioned(Control c) {
    switch (c) {
        case Control::Or_name:
            return IdentNumber::kOriginal;
        case Control::Id:
            return IdentNumber::kSerial;
        case Control::S_n:
            return IdentNumber::kId;
        default:
            return IdentNumber::kBosch;
    }
}

class IdentTest : public LinkFixture, public ::testing::WithParamInterface<IdentCase> {
  protected:
    IdentTest() {
        st.Linked = true;
        st.IdentPhase = true;
        link.observer = &log_;
    }
    IdentLog log_;
};

TEST_P(IdentTest, FieldShowsTheFixedPlaces) {
    const IdentCase& c = GetParam();
    for (const Bytes& b : c.earlier) {
        st.IdentPhase = false;  // earlier blocks only fill the buffer
        UnitBlock(b[0], b[1], Bytes(b.begin() + 2, b.end()));
    }
    st.IdentPhase = true;
    UnitBlock(c.counter, 0xF6, c.data);
    EXPECT_EQ(ui.Text(c.field), c.text);
    EXPECT_EQ(st.IdentPhase, c.field != Control::Id_b);
    // The observer is told the field by what it holds, with the same text.
    ASSERT_EQ(log_.fields.size(), 1u);
    EXPECT_EQ(log_.fields[0].first, Captioned(c.field));
    EXPECT_EQ(log_.fields[0].second, c.text);
    EXPECT_EQ(log_.completed, c.field == Control::Id_b ? 1 : 0);
}

Bytes Seq(std::uint8_t from, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(from + i));
    return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes kLong = Cat({0x07, 0xF6}, Bytes(20, 'Z'));

INSTANTIATE_TEST_SUITE_P(
    Blocks, IdentTest,
    ::testing::Values(
        IdentCase{"counter0_after_longer", {kLong}, 0, Seq('1', 5), Control::Or_name, "12345"},
        IdentCase{"counter0_without_data", {kLong}, 0, {}, Control::Or_name, "Z"},
        IdentCase{"counter0_without_data_zero", {}, 0, {}, Control::Or_name, ""},
        IdentCase{"counter0_one_data_byte", {}, 0, {'Q'}, Control::Or_name, "Q"},
        IdentCase{"counter2", {}, 2, Cat(Seq('1', 9), Seq('A', 4)), Control::Id, "123456789 ABCD"},
        IdentCase{"counter2_short_block", {kLong}, 2, Seq('1', 3), Control::Id, "123ZZZZZZ ZZZZ"},
        IdentCase{"counter4", {}, 4, Cat(Seq('A', 6), Seq('1', 4)), Control::S_n, "ABCDEF    1234"},
        IdentCase{"counter6",
                  {},
                  6,
                  Cat(Bytes(3, 'X'), Cat(Seq('1', 9), {'0'})),
                  Control::Id_b,
                  "1 234 567 890"},
        IdentCase{"zero_byte_adds_nothing", {}, 0, {0x31, 0x00, 0x32}, Control::Or_name, "12"},
        IdentCase{"cp1251", {}, 0, {0xC1, 0xEE, 0xF8}, Control::Or_name, "Бош"}),
    [](const auto& info) { return std::string(info.param.name); });

class IdentPhaseTest : public LinkFixture {
  protected:
    IdentPhaseTest() {
        st.Linked = true;
        st.IdentPhase = true;
    }
};

TEST_F(IdentPhaseTest, OddCountersChangeNothing) {
    for (std::uint8_t counter : {1, 3, 5, 7}) UnitBlock(counter, 0xF6, Seq('1', 13));
    for (Control f : {Control::Or_name, Control::Id, Control::S_n, Control::Id_b})
        EXPECT_EQ(ui.Text(f), "");
    EXPECT_TRUE(st.IdentPhase);
    EXPECT_FALSE(ui.Enabled(Control::Button4, false));
}

TEST_F(IdentPhaseTest, Counter6EndsThePhaseAndEnablesTheRequests) {
    ui.SetText(Control::Id, "earlier");
    UnitBlock(6, 0xF6, Seq('1', 13));
    EXPECT_FALSE(st.IdentPhase);
    EXPECT_TRUE(ui.Enabled(Control::Button4, false));
    EXPECT_TRUE(ui.Enabled(Control::Button1, false));
    UnitBlock(2, 0xF6, Seq('A', 13));  // after the phase: not shown
    EXPECT_EQ(ui.Text(Control::Id), "earlier");
}

}  // namespace
}  // namespace vpdiag::testing

namespace vpdiag::testing {
namespace {

// One byte of each region of the code page: ASCII, the mixed upper half,
// the byte without a character, and the Cyrillic alphabet in order. (The
// whole page is checked against the system's own converter in
// cp1251_reference_*.cpp.)
TEST(Cp1251Test, EachRegionOfThePage) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A", "A"},
        {"\x80", "\u0402"},  // Ђ
        {"\x88", "\u20AC"},  // €
        {"\x98", "\uFFFD"},  // no character
        {"\xA0", "\u00A0"},  // no-break space
        {"\xA8", "\u0401"},  // Ё
        {"\xB8", "\u0451"},  // ё
        {"\xC0", "\u0410"},  // А
        {"\xFF", "\u044F"},  // я
        {"\xCA\xEE\xE4 \xB9", "Код №"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vpdiag::testing
