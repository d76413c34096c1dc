// What the link, the diagnosis and the fault display change on the screen.
//
// The window implements this; so do the tests and any other front end. Calls
// come from the UI thread and from the link thread. An implementation must
// apply them in the order they were made and must never make the link thread
// wait for the UI thread.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vpdiag {

// Controls by their object names in the window.
enum class Control {
    Button3,
    Button4,
    Button1,
    status,
    Or_name,
    Id,
    S_n,
    Id_b,
    Memo2,
    memo,
    t50,
    t51,
    t52,
    t53,
    t54,
    t55,
    t56,
    t57,
    t58,
    t59,
    t5a,
    t5b,
    t5c,
    t5d,
    t5e,
};

enum class Timer { timer1, Timer2 };

// The button of a fault code 0x50 ... 0x5E, or none.
std::optional<Control> FaultButton(std::uint8_t code);
// Object name of a control, e.g. "Button3", "t5a".
const char* ControlName(Control c);

class Display {
  public:
    virtual ~Display() = default;
    // Texts are UTF-8.
    virtual void SetText(Control c, const std::string& text) = 0;
    virtual void SetVisible(Control c, bool visible) = 0;
    virtual void SetEnabled(Control c, bool enabled) = 0;
    virtual void SetHint(Control c, const std::string& text) = 0;
    // Switching on a timer that runs changes nothing; switching it on while it
    // is off starts it afresh with a full interval.
    virtual void SwitchTimer(Timer t, bool on) = 0;
    // Tick the port-menu item whose caption is `name` and untick the others;
    // a name no item carries changes no tick.
    virtual void TickPort(const std::string& name) = 0;
    // An error inside the receive event, for the error box. Called on the
    // link thread, which must not wait for it. By default it goes to
    // standard error, so that no error vanishes unseen.
    virtual void ShowError(const std::string& text);
    // An error raised on the link thread, for a front end that words it
    // itself (ErrorBoxText with its translator); by default its text.
    virtual void ShowFailure(const std::exception& error) { ShowError(error.what()); }
};

}  // namespace vpdiag
