#include "presentation/layout.h"

#include <algorithm>
#include <array>

#include "i18n/texts.h"

namespace vpdiag::presentation {

namespace {

constexpr Font kRegular8{8, false};
constexpr Font kBold8{8, true};
constexpr Font kBold10{10, true};

// The window's own texts are looked up as Qt Designer's form kept them.
#define VPDIAG_FORM1(text) \
    Caption { "Form1", text }
constexpr Caption kNone{};

// The buttons of the fault codes: caption, place in GroupBox2.
#define VPDIAG_FAULT_BUTTON(code, x, y)                                                          \
    ControlSpec {                                                                                \
        "t" #code, Kind::kButton, "GroupBox2", x, y, 25, 25, Caption{"", #code}, kBold10, false, \
            true, Control::t##code                                                               \
    }

// Tab order first (Button1 last but one of them all), then the rest; the
// group boxes last, below their children, which paint over them.
constexpr std::array kControls = {
    ControlSpec{"Button3", Kind::kButton, "", 332, 24, 257, 33,
                //: Button: wakes the pump's control unit and reads its identification.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Start communication ")), kBold10, true,
                true, Control::Button3},
    ControlSpec{"Button4", Kind::kButton, "", 332, 61, 257, 33,
                //: Button: reads the fault memory.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Check for errors ")), kBold8, false,
                false, Control::Button4},
    VPDIAG_FAULT_BUTTON(50, 32, 24),
    VPDIAG_FAULT_BUTTON(51, 64, 24),
    VPDIAG_FAULT_BUTTON(53, 128, 24),
    VPDIAG_FAULT_BUTTON(52, 96, 24),
    VPDIAG_FAULT_BUTTON(5a, 112, 56),
    VPDIAG_FAULT_BUTTON(59, 80, 56),
    VPDIAG_FAULT_BUTTON(57, 256, 24),
    VPDIAG_FAULT_BUTTON(58, 48, 56),
    VPDIAG_FAULT_BUTTON(5b, 144, 56),
    VPDIAG_FAULT_BUTTON(55, 192, 24),
    VPDIAG_FAULT_BUTTON(56, 224, 24),
    VPDIAG_FAULT_BUTTON(54, 160, 24),
    VPDIAG_FAULT_BUTTON(5c, 176, 56),
    VPDIAG_FAULT_BUTTON(5d, 208, 56),
    VPDIAG_FAULT_BUTTON(5e, 240, 56),
    ControlSpec{"Memo2", Kind::kMemo, "", 12, 232, 577, 200, kNone, kRegular8, true, true,
                Control::Memo2},
    ControlSpec{"Button1", Kind::kButton, "", 333, 97, 257, 33,
                //: Button: clears the fault memory after a confirmation.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Clear errors ")), kBold8, true, true,
                Control::Button1},

    ControlSpec{"status", Kind::kBorder, "GroupBox2", 24, 40, 265, 20,
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Errors not found")), kBold10, true,
                true, Control::status},
    ControlSpec{"Label2", Kind::kLabel, "GroupBox1", 36, 8, 73, 13,
                //: Caption of an identification field; the field below it is the unit's data.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Bosch number  ")), kRegular8, true,
                true, std::nullopt},
    ControlSpec{"Label3", Kind::kLabel, "GroupBox1", 216, 8, 44, 13,
                //: Caption of an identification field; keep it short, the caption is narrow.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Id number ")), kRegular8, true, true,
                std::nullopt},
    ControlSpec{"Label1", Kind::kLabel, "GroupBox1", 18, 48, 110, 13,
                //: Caption of an identification field.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Original number")), kRegular8, true,
                true, std::nullopt},
    ControlSpec{"Label4", Kind::kLabel, "GroupBox1", 194, 48, 86, 13,
                //: Caption of an identification field.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Serial number  ")), kRegular8, true,
                true, std::nullopt},
    ControlSpec{"Id_b", Kind::kField, "GroupBox1", 16, 24, 113, 17, kNone, kRegular8, true, true,
                Control::Id_b},
    ControlSpec{"S_n", Kind::kField, "GroupBox1", 184, 24, 105, 17, kNone, kRegular8, true, true,
                Control::S_n},
    ControlSpec{"Or_name", Kind::kField, "GroupBox1", 16, 72, 113, 17, kNone, kRegular8, true, true,
                Control::Or_name},
    ControlSpec{"Id", Kind::kField, "GroupBox1", 184, 72, 105, 17, kNone, kRegular8, true, true,
                Control::Id},
    ControlSpec{"Image1", Kind::kPicture, "", 336, 136, 249, 81, kNone, kRegular8, true, true,
                std::nullopt},
    ControlSpec{"memo", Kind::kMemo, "", 48, 296, 449, 25, kNone, kRegular8, false, true,
                Control::memo},
    // Ours: the link's status, below Memo2.
    ControlSpec{"LinkStatus1", Kind::kLine, "", 12, 437, 577, 16, kNone, kRegular8, true, true,
                std::nullopt},
    ControlSpec{"GroupBox2", Kind::kGroupBox, "", 12, 16, 313, 97,
                //: Frame around the fault buttons.
                VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Errors")), kBold10, true, true,
                std::nullopt},
    ControlSpec{"GroupBox1", Kind::kGroupBox, "", 13, 120, 309, 97, kNone, kRegular8, true, true,
                std::nullopt},
};

#undef VPDIAG_FAULT_BUTTON

constexpr std::array<std::string_view, 19> kTabOrder = {
    "Button3", "Button4", "t50", "t51", "t53", "t52", "t5a", "t59",   "t57",    "t58",
    "t5b",     "t55",     "t56", "t54", "t5c", "t5d", "t5e", "Memo2", "Button1"};

constexpr std::array kMenus = {
    //: Menu item: closes the window.
    MenuSpec{"Exit1", "", MenuKind::kItem, VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Выход"))},
    //: Menu: the port choice.
    MenuSpec{"N2", "", MenuKind::kSubmenu,
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Настройки"))},
    MenuSpec{"Com11", "N2", MenuKind::kCheckItem, Caption{"", "Com1"}},
    MenuSpec{"Com21", "N2", MenuKind::kCheckItem, Caption{"", "Com2"}},
    MenuSpec{"com31", "N2", MenuKind::kCheckItem, Caption{"", "Com3"}},
    MenuSpec{"Com41", "N2", MenuKind::kCheckItem, Caption{"", "Com4"}},
    //: Menu.
    MenuSpec{"Help1", "", MenuKind::kSubmenu,
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Помощь"))},
    MenuSpec{"About1", "Help1", MenuKind::kItem,
             //: Help menu item: shows how to wire the pump.
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Подключение"))},
    MenuSpec{"N1", "Help1", MenuKind::kSeparator, kNone},
    MenuSpec{"Zelvansoftware1", "Help1", MenuKind::kItem, Caption{"", "Zelvan software"}},
    // Ours, after the menus above.
    //: Menu after Help.
    MenuSpec{"Tools1", "", MenuKind::kSubmenu,
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Tools"))},
    MenuSpec{"Trace1", "Tools1", MenuKind::kItem,
             Caption{"vpdiag::Form1", VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Protocol trace…")}},
    //: Tools menu item: the adapter check (echo, delay, break) before a dialogue.
    MenuSpec{"CheckAdapter1", "Tools1", MenuKind::kItem,
             Caption{"vpdiag::Form1", VPDIAG_TRANSLATE_NOOP("vpdiag::Form1", "Check adapter…")}},
    //: Submenu of Tools.
    MenuSpec{"Language1", "Tools1", MenuKind::kSubmenu,
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Language"))},
    MenuSpec{"LanguageAsSpecified1", "Language1", MenuKind::kCheckItem,
             //: Language choice: every text as the tool originally shows it.
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "As specified"))},
    MenuSpec{"LanguageEnglish1", "Language1", MenuKind::kCheckItem,
             //: Language choice: keep the language's own name.
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "English"))},
    MenuSpec{"LanguageRussian1", "Language1", MenuKind::kCheckItem,
             //: Language choice: keep the language's own name.
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "Русский"))},
    MenuSpec{"N3", "Tools1", MenuKind::kSeparator, kNone},
    MenuSpec{"AboutVpdiag1", "Tools1", MenuKind::kItem,
             //: Menu item.
             VPDIAG_FORM1(VPDIAG_TRANSLATE_NOOP("Form1", "About vpdiag…"))},
};

#undef VPDIAG_FORM1

}  // namespace

//: Window title.
const Caption kWindowCaption{"Form1",
                             VPDIAG_TRANSLATE_NOOP("Form1", "Diagnostics VR - VP diesel pumps")};

std::span<const ControlSpec> Controls() { return kControls; }
std::span<const std::string_view> TabOrder() { return kTabOrder; }
std::span<const MenuSpec> Menus() { return kMenus; }

const ControlSpec* FindControl(std::string_view name) {
    for (const ControlSpec& s : kControls)
        if (s.name == name) return &s;
    return nullptr;
}

const ControlSpec* FindControl(Control c) {
    for (const ControlSpec& s : kControls)
        if (s.control == c) return &s;
    return nullptr;
}

const MenuSpec* FindMenu(std::string_view name) {
    for (const MenuSpec& m : kMenus)
        if (m.name == name) return &m;
    return nullptr;
}

Rect WindowRect(const ControlSpec& spec) {
    Rect r{spec.left, spec.top, spec.width, spec.height};
    if (!spec.parent.empty()) {
        if (const ControlSpec* parent = FindControl(spec.parent)) {
            r.left += parent->left;
            r.top += parent->top;
        }
    }
    return r;
}

Rect Memo2Rect(int height) {
    Rect r = WindowRect(*FindControl("Memo2"));
    r.height = std::max(0, height - kMemo2HeightOffset);
    return r;
}

Rect StatusLineRect(int height) {
    const Rect memo2 = Memo2Rect(height);
    Rect r = WindowRect(*FindControl("LinkStatus1"));
    r.top = memo2.top + memo2.height + kStatusLineGap;
    return r;
}

}  // namespace vpdiag::presentation
