/*
 * Maps fault codes to their buttons and controls to their object names, both relying on the order
 * of the Control enum.
 */
#include "dialogue/display.h"

#include <cstdio>

namespace vpdiag {

void Display::ShowError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

std::optional<Control> FaultButton(std::uint8_t code) {
    if (code < 0x50 || code > 0x5E) return std::nullopt;
    // Needs t50 to t5e consecutive in the enum: 0x5A is t50 + 10, t5a.
    return static_cast<Control>(static_cast<int>(Control::t50) + (code - 0x50));
}

const char* ControlName(Control c) {
    // Indexed by enum value, so a new control needs its name at the same position.
    static constexpr const char* kNames[] = {
        "Button3", "Button4", "Button1", "status", "Or_name", "Id",  "S_n", "Id_b", "Memo2",
        "memo",    "t50",     "t51",     "t52",    "t53",     "t54", "t55", "t56",  "t57",
        "t58",     "t59",     "t5a",     "t5b",    "t5c",     "t5d", "t5e"};
    return kNames[static_cast<int>(c)];
}

}  // namespace vpdiag
