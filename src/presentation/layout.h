// The window Form1 as laid out at 96 pixels per inch: every control's kind,
// parent, place, caption, font and first state, the tab order and the menu.
// This table is the one description of the window: the Win32 window builds
// itself from it, and the Qt window's form1.ui is generated from it at build
// time. Plain data; no toolkit.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dialogue/display.h"

namespace vpdiag::presentation {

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

// A text the window shows: its source (UTF-8, exactly as shown "as
// specified") and the translation context it is looked up under; an empty
// context marks a text that is never translated (a fault code, a port name).
struct Caption {
    std::string_view context;
    std::string_view source;
    bool Translated() const { return !context.empty(); }
};

struct ControlSpec {
    std::string_view name;  // the object name, e.g. "Button3"
    Kind kind;
    std::string_view parent;  // "" for the window itself, else a group box's name
    int left, top, width, height;
    Caption caption;
    Font font;
    bool visible;
    bool enabled;
    std::optional<Control> control;  // what the dialogue calls it, if it shows anything
};

enum class MenuKind {
    kItem,       // a command
    kCheckItem,  // a command with a tick (the ports, the languages)
    kSeparator,
    kSubmenu,  // opens the items whose parent it is
};

struct MenuSpec {
    std::string_view name;    // the object name, e.g. "Com21"
    std::string_view parent;  // "" on the menu bar, else a submenu's name
    MenuKind kind;
    Caption caption;
};

// The window's height as the layout counts it (the area below the title bar,
// the menu bar included for the Qt window, excluded for the Win32 one, as
// each has always counted it), its fixed width and the bounds of its height.
inline constexpr int kWindowWidth = 610;
inline constexpr int kWindowHeight = 495;
inline constexpr int kMinWindowHeight = 400;
inline constexpr int kMaxWindowHeight = 650;
// Memo2's height follows the window: the window's height minus this.
inline constexpr int kMemo2HeightOffset = 295;
// The status line stands this far below Memo2's bottom edge.
inline constexpr int kStatusLineGap = 5;

extern const Caption kWindowCaption;
// The window's default font face: 8 pt of it is 11 pixels.
inline constexpr std::string_view kFontFace = "MS Sans Serif";
// The picture Image1 shows, drawn unscaled from its top-left corner.
inline constexpr int kLogoWidth = 250;
inline constexpr int kLogoHeight = 80;

// Every control, parents after their children (the order the Win32 window
// creates them in, so that a group box paints below what it holds).
std::span<const ControlSpec> Controls();
// The controls the keyboard focus moves through, in order (when shown and enabled).
std::span<const std::string_view> TabOrder();
const ControlSpec* FindControl(std::string_view name);
const ControlSpec* FindControl(Control c);
// The menu, each submenu's items after it, in the order shown.
std::span<const MenuSpec> Menus();
const MenuSpec* FindMenu(std::string_view name);

struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
// A control's place in the window (a group box's children are laid out
// from the group box's top-left corner).
Rect WindowRect(const ControlSpec& spec);
// Where Memo2 and the status line below it go in a window of `height`:
// Memo2 takes what the window gives it, the status line keeps to the band
// below it.
Rect Memo2Rect(int height);
Rect StatusLineRect(int height);

}  // namespace vpdiag::presentation
