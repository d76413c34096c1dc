// The one layout table: every control the dialogue names is in it, the tab
// order names controls that take the focus, and Memo2 follows the window.
#include "presentation/layout.h"

#include <gtest/gtest.h>

#include <set>

namespace vpdiag::presentation {
namespace {

TEST(LayoutTest, EveryControlOfTheDialogueIsLaidOutOnce) {
    std::set<std::string_view> names;
    for (const ControlSpec& c : Controls()) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    for (int i = 0; i <= static_cast<int>(Control::t5e); ++i) {
        const auto c = static_cast<Control>(i);
        const ControlSpec* spec = FindControl(c);
        ASSERT_NE(spec, nullptr) << ControlName(c);
        EXPECT_EQ(spec->name, ControlName(c));
    }
    for (std::string_view name : TabOrder()) {
        const ControlSpec* spec = FindControl(name);
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_TRUE(spec->kind == Kind::kButton || spec->kind == Kind::kMemo) << name;
    }
    // The menu's parents come before their items.
    std::set<std::string_view> menus{""};
    for (const MenuSpec& m : Menus()) {
        EXPECT_TRUE(menus.count(m.parent)) << m.name;
        if (m.kind == MenuKind::kSubmenu) menus.insert(m.name);
    }
}

TEST(LayoutTest, Memo2TakesTheHeightTheWindowGives) {
    for (const auto& [height, memo2] : {std::pair{400, 105}, {495, 200}, {650, 355}}) {
        EXPECT_EQ(Memo2Rect(height), (Rect{12, 232, 577, memo2})) << height;
        EXPECT_EQ(StatusLineRect(height).top, 232 + memo2 + kStatusLineGap) << height;
    }
    // A fault button lies in GroupBox2.
    EXPECT_EQ(WindowRect(*FindControl("t5e")), (Rect{12 + 240, 16 + 56, 25, 25}));
}

}  // namespace
}  // namespace vpdiag::presentation
