// The fuzzer's display must catch a text that is not UTF-8, or its check
// would hide the very faults it is there for.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/link_input.h"

namespace {

using vpdiag::fuzz::ContractDisplay;

// Where a limit exists the rows sit on both sides of it: F4 8F BF BF passes, while F4 90 80 80,
// one code point higher, must fail.
TEST(ContractDisplay, TellsWellFormedUtf8FromBrokenText) {
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "Errors not found", true},
        {"Cyrillic, two bytes each", "Проверка Ошибок", true},
        {"three bytes, U+20AC", "\xE2\x82\xAC", true},
        {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"a raw CP1251 byte", "\xCF\xF0\xEE", false},
        {"stray continuation byte", "a\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate U+D800", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short at the end", "ok\xD0", false},
        {"continuation missing inside", "\xE2\x82x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ContractDisplay::IsUtf8(c.text), c.utf8) << c.what;
}

// EXPECT_DEATH makes the call in a child process, so the abort ends that child and not the test
// run, and looks for the message on its stderr. The valid text set first shows that SetText
// returns when the check passes.
TEST(ContractDisplayDeathTest, AbortsOnATextThatIsNotUtf8) {
    ContractDisplay ui;
    ui.SetText(vpdiag::Control::Memo2, "fine");
    EXPECT_DEATH(ui.SetText(vpdiag::Control::Memo2, "\xFF"), "not UTF-8");
}

}  // namespace
