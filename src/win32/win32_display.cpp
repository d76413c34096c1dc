#include "win32/win32_display.h"

#include <utility>

namespace vpdiag::win32 {

Win32Display::Win32Display(DisplayTarget& target)
    : target_(target), uiThread_(GetCurrentThreadId()) {}

void Win32Display::Attach(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    if (!queue_.empty() && !drainPending_ && PostMessageW(window_, kDrainMessage, 0, 0)) {
        drainPending_ = true;
        ++posted_;
    }
}

unsigned long Win32Display::PostedDrains() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

void Win32Display::SetText(Control c, const std::string& text) {
    Post({Change::What::kText, c, Timer::timer1, false, text});
}

void Win32Display::SetVisible(Control c, bool visible) {
    Post({Change::What::kVisible, c, Timer::timer1, visible, {}});
}

void Win32Display::SetEnabled(Control c, bool enabled) {
    Post({Change::What::kEnabled, c, Timer::timer1, enabled, {}});
}

void Win32Display::SetHint(Control c, const std::string& text) {
    Post({Change::What::kHint, c, Timer::timer1, false, text});
}

void Win32Display::SwitchTimer(Timer t, bool on) {
    Post({Change::What::kTimer, Control::Button3, t, on, {}});
}

void Win32Display::TickPort(const std::string& name) {
    Post({Change::What::kTickPort, Control::Button3, Timer::timer1, false, name});
}

void Win32Display::ShowError(const std::string& text) {
    // Queued behind the changes made before it; the box waits for the user
    // on the UI thread only.
    Post({Change::What::kError, Control::Button3, Timer::timer1, false, text});
}

void Win32Display::Post(Change change) {
    if (GetCurrentThreadId() == uiThread_) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(change));
        }
        Drain();
        return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(change));
    // PostMessageW returns at once whatever the UI thread is doing. Before
    // the window exists, Attach posts for what has gathered.
    if (!drainPending_ && window_ && PostMessageW(window_, kDrainMessage, 0, 0)) {
        drainPending_ = true;
        ++posted_;
    }
}

void Win32Display::Drain() {
    {
        // Cleared before draining: a change queued from here on is either
        // taken by this drain or posts a drain of its own.
        std::lock_guard lock(mutex_);
        drainPending_ = false;
    }
    for (;;) {
        Change change;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            change = std::move(queue_.front());
            queue_.pop_front();
        }
        // Applied without the lock: an error box runs a message loop, and a
        // control may call back into the display.
        Apply(change);
    }
}

void Win32Display::Apply(const Change& c) {
    switch (c.what) {
        case Change::What::kText:
            target_.ApplyText(c.control, c.text);
            break;
        case Change::What::kVisible:
            target_.ApplyVisible(c.control, c.on);
            break;
        case Change::What::kEnabled:
            target_.ApplyEnabled(c.control, c.on);
            break;
        case Change::What::kHint:
            target_.ApplyHint(c.control, c.text);
            break;
        case Change::What::kTimer:
            target_.ApplyTimer(c.timer, c.on);
            break;
        case Change::What::kTickPort:
            target_.ApplyTickPort(c.text);
            break;
        case Change::What::kError:
            target_.ApplyError(c.text);
            break;
    }
}

}  // namespace vpdiag::win32
