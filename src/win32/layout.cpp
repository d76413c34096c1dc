/*
 * Keeps the window's layout as one constant table and answers questions about it: all rows, the
 * tab order, a row by name, ID or dialogue Control, and a row's place in the client area. A child
 * names its group box by string and gives its place relative to it; WindowRect follows that name
 * to get window coordinates. The pointers and spans handed out refer to static storage, so callers
 * neither free them nor outlive them.
 */
#include "win32/layout.h"

#include <array>

#include "win32/control_ids.h"

namespace vpdiag::win32 {

namespace {

constexpr Font kRegular8{8, false};
constexpr Font kBold8{8, true};
constexpr Font kBold10{10, true};

// The buttons of the fault codes: caption, place in GroupBox2 and id.
#define VPDIAG_FAULT_BUTTON(code, x, y)                                                          \
    ControlSpec {                                                                                \
        "t" #code, IDC_t##code, Kind::kButton, "GroupBox2", x, y, 25, 25, #code, kBold10, false, \
            true, Control::t##code                                                               \
    }

// Row order matters, since Controls() passes it on as the order of creation. The first 19 rows run
// in the same sequence as kTabOrder. Children stand before their group box, so a parent has to be
// looked up by name and cannot be assumed to have been met already. A fault button's row comes
// from its code alone: 5a gives the name "t5a", IDC_t5a, the caption "5a" and Control::t5a, hidden
// at first but enabled.
constexpr std::array kControls = {
    // Tab order first (Button1 last but one of them all), then the rest.
    ControlSpec{"Button3", IDC_Button3, Kind::kButton, "", 332, 24, 257, 33, "Start communication ",
                kBold10, true, true, Control::Button3},
    ControlSpec{"Button4", IDC_Button4, Kind::kButton, "", 332, 61, 257, 33, "Check for errors ",
                kBold8, false, false, Control::Button4},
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
    ControlSpec{"Memo2", IDC_Memo2, Kind::kMemo, "", 12, 232, 577, 200, "", kRegular8, true, true,
                Control::Memo2},
    ControlSpec{"Button1", IDC_Button1, Kind::kButton, "", 333, 97, 257, 33, "Clear errors ",
                kBold8, true, true, Control::Button1},

    ControlSpec{"status", IDC_status, Kind::kBorder, "GroupBox2", 24, 40, 265, 20,
                "Errors not found", kBold10, true, true, Control::status},
    ControlSpec{"Label2", IDC_Label2, Kind::kLabel, "GroupBox1", 36, 8, 73, 13, "Bosch number  ",
                kRegular8, true, true, std::nullopt},
    ControlSpec{"Label3", IDC_Label3, Kind::kLabel, "GroupBox1", 216, 8, 44, 13, "Id number ",
                kRegular8, true, true, std::nullopt},
    ControlSpec{"Label1", IDC_Label1, Kind::kLabel, "GroupBox1", 18, 48, 110, 13, "Original number",
                kRegular8, true, true, std::nullopt},
    ControlSpec{"Label4", IDC_Label4, Kind::kLabel, "GroupBox1", 194, 48, 86, 13, "Serial number  ",
                kRegular8, true, true, std::nullopt},
    ControlSpec{"Id_b", IDC_Id_b, Kind::kField, "GroupBox1", 16, 24, 113, 17, "", kRegular8, true,
                true, Control::Id_b},
    ControlSpec{"S_n", IDC_S_n, Kind::kField, "GroupBox1", 184, 24, 105, 17, "", kRegular8, true,
                true, Control::S_n},
    ControlSpec{"Or_name", IDC_Or_name, Kind::kField, "GroupBox1", 16, 72, 113, 17, "", kRegular8,
                true, true, Control::Or_name},
    ControlSpec{"Id", IDC_Id, Kind::kField, "GroupBox1", 184, 72, 105, 17, "", kRegular8, true,
                true, Control::Id},
    ControlSpec{"Image1", IDC_Image1, Kind::kPicture, "", 336, 136, 249, 81, "", kRegular8, true,
                true, std::nullopt},
    ControlSpec{"memo", IDC_memo, Kind::kMemo, "", 48, 296, 449, 25, "", kRegular8, false, true,
                Control::memo},
    // Ours: the link's status, below Memo2.
    ControlSpec{"LinkStatus1", IDC_LinkStatus1, Kind::kLine, "", 12, 437, 577, 16, "", kRegular8,
                true, true, std::nullopt},
    // The group boxes last: below their children, which paint over them.
    ControlSpec{"GroupBox2", IDC_GroupBox2, Kind::kGroupBox, "", 12, 16, 313, 97, "Errors", kBold10,
                true, true, std::nullopt},
    ControlSpec{"GroupBox1", IDC_GroupBox1, Kind::kGroupBox, "", 13, 120, 309, 97, "", kRegular8,
                true, true, std::nullopt},
};

#undef VPDIAG_FAULT_BUTTON

// Each entry must match a name in kControls exactly, or FindControl returns null for it. The size
// is written out: a twentieth name without a new size does not compile, while a removed one would
// leave an empty name at the end.
constexpr std::array<std::string_view, 19> kTabOrder = {
    "Button3", "Button4", "t50", "t51", "t53", "t52", "t5a", "t59",   "t57",    "t58",
    "t5b",     "t55",     "t56", "t54", "t5c", "t5d", "t5e", "Memo2", "Button1"};

}  // namespace

std::span<const ControlSpec> Controls() { return kControls; }
std::span<const std::string_view> TabOrder() { return kTabOrder; }

// The comparison is exact, including case, and the first match wins. The result points into
// kControls; null means no such row.
const ControlSpec* FindControl(std::string_view name) {
    for (const ControlSpec& s : kControls)
        if (s.name == name) return &s;
    return nullptr;
}

const ControlSpec* FindControl(int id) {
    for (const ControlSpec& s : kControls)
        if (s.id == id) return &s;
    return nullptr;
}

// Rows whose control is nullopt, such as Label1, are passed over, because an empty optional never
// equals a Control value.
const ControlSpec* FindControl(Control c) {
    for (const ControlSpec& s : kControls)
        if (s.control == c) return &s;
    return nullptr;
}

// One step up is enough, because the group boxes themselves have no parent. For t50 at 32, 24 in
// GroupBox2 at 12, 16 the result is 44, 40, with the size unchanged at 25 by 25.
Rect WindowRect(const ControlSpec& spec) {
    Rect r{spec.left, spec.top, spec.width, spec.height};
    if (!spec.parent.empty()) {
        // A parent name without a row leaves the coordinates as the table gives them.
        if (const ControlSpec* parent = FindControl(spec.parent)) {
            r.left += parent->left;
            r.top += parent->top;
        }
    }
    return r;
}

}  // namespace vpdiag::win32
