// The window's controls as laid out at 96 pixels per inch: kind, parent,
// place, caption, font and first state. The window builds itself from this
// table and the tests check the built window against it. Plain data; no
// Win32 here.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dialogue/display.h"

namespace vpdiag::win32 {

enum class Kind {
    kButton,    // push button
    kGroupBox,  // group box with an optional caption
    kLabel,     // plain text
    kBorder,    // text with a single-line border, centred (status)
    kField,     // sunken, centred text on the button-highlight colour (identification)
    kPicture,   // the maker's logo
    kMemo,      // multi-line editable text, word-wrapped, no scroll bars
    kLine,      // one line of text that ends in an ellipsis when too long
};

struct Font {
    int points = 8;  // 8 pt is 11 pixels at 96 DPI, 10 pt is 13
    bool bold = false;
    bool operator==(const Font&) const = default;
};

struct ControlSpec {
    std::string_view name;  // the object name, e.g. "Button3"
    int id;                 // IDC_<name>
    Kind kind;
    std::string_view parent;  // "" for the window itself, else a group box's name
    int left, top, width, height;
    std::string_view caption;  // UTF-8, exactly as shown
    Font font;
    bool visible;
    bool enabled;
    std::optional<Control> control;  // what the dialogue calls it, if it shows anything
};

// The window's client area below the menu bar, and the bounds of its height.
inline constexpr int kClientWidth = 610;
inline constexpr int kClientHeight = 495;
inline constexpr int kMinClientHeight = 400;
inline constexpr int kMaxClientHeight = 650;
// Memo2's height follows the window: client height minus this.
inline constexpr int kMemo2HeightOffset = 295;
// The status line stands this far below Memo2's bottom edge.
inline constexpr int kStatusLineGap = 5;

inline constexpr char kWindowCaption[] = "Diagnostics VR - VP diesel pumps";

// Every control, in the order they are created.
std::span<const ControlSpec> Controls();
// The controls the keyboard focus moves through, in order (when shown and enabled).
std::span<const std::string_view> TabOrder();
const ControlSpec* FindControl(std::string_view name);
const ControlSpec* FindControl(int id);
const ControlSpec* FindControl(Control c);

// The place of a control in the window's client area (a group box's children
// are laid out from the group box's top-left corner).
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
Rect WindowRect(const ControlSpec& spec);

}  // namespace vpdiag::win32
