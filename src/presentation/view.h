// What a window does for the presenter. The Qt window and the Win32 window
// each implement it with their own widgets; the presenter decides what they
// show and when. Every call comes on the UI thread. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogue/display.h"
#include "presentation/port_menu.h"
#include "presentation/status_text.h"

namespace vpdiag::presentation {

enum class MessageKind { kInformation, kWarning, kError };

class View {
  public:
    virtual ~View() = default;

    // A control's or a menu item's text, by its object name ("Button3",
    // "Memo2", "Exit1", "N2"); the window's own caption by "Form1".
    virtual void SetText(std::string_view name, const std::string& text) = 0;
    // What a text box shows now: the user may have typed in it.
    virtual std::string Text(std::string_view name) const = 0;
    virtual void SetVisible(std::string_view name, bool visible) = 0;
    virtual void SetEnabled(std::string_view name, bool enabled) = 0;
    // A tick on a menu item.
    virtual void SetChecked(std::string_view name, bool checked) = 0;
    // The tool tip; empty: none.
    virtual void SetHint(std::string_view name, const std::string& hint) = 0;
    // What a screen reader says of a control: its name and its description
    // (empty: none).
    virtual void SetAccessible(std::string_view name, const std::string& accessibleName,
                               const std::string& description) = 0;
    // Starts the timer afresh with a full interval, or stops it. The
    // presenter calls it only when the timer's state changes.
    virtual void SwitchTimer(Timer t, bool on) = 0;
    // The port menu below Com1 ... Com4 (the ports present and "Demo"), and
    // the ticks of all of it.
    virtual void SetPortMenu(const std::vector<PortMenuItem>& fixed,
                             const std::vector<PortMenuItem>& extras) = 0;
    // The status line below Memo2 shows `line` (what fits of it); `full` is
    // its tool tip and what a screen reader reads of it.
    virtual void SetStatusLine(const StatusLine& status) = 0;
    // A modal question with Yes and No, No the default: true for Yes.
    virtual bool Confirm(const std::string& title, const std::string& text) = 0;
    // A modal message box with one OK button.
    virtual void ShowMessage(MessageKind kind, const std::string& title,
                             const std::string& text) = 0;
    // Moves the keyboard focus to a control, its caret to its start.
    virtual void FocusAtStart(std::string_view name) = 0;
    // Paints a control at once, before the call returns.
    virtual void RepaintNow(std::string_view name) = 0;
    // Opens a web page in the system's browser (http or https only).
    virtual void OpenWebPage(const std::string& address) = 0;
    // Closes the window; the program ends.
    virtual void CloseWindow() = 0;
};

}  // namespace vpdiag::presentation
