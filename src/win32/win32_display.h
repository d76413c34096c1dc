// The window's side of the Display interface.
//
// Changes come from the UI thread and from the link thread (the port's
// receive event). They reach the controls in the order they were made, and
// the link thread never waits for the UI thread: each change becomes a small
// record in a FIFO. A change made on the UI thread is applied at once, after
// everything queued before it; a change made on another thread is queued,
// and one message is posted to the window for the whole batch that follows
// until the UI thread drains it.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "dialogue/display.h"

namespace vpdiag::win32 {

// What a change does to the window; called on the UI thread only.
class DisplayTarget {
  public:
    virtual ~DisplayTarget() = default;
    virtual void ApplyText(Control c, const std::string& text) = 0;
    virtual void ApplyVisible(Control c, bool visible) = 0;
    virtual void ApplyEnabled(Control c, bool enabled) = 0;
    virtual void ApplyHint(Control c, const std::string& text) = 0;
    virtual void ApplyTimer(Timer t, bool on) = 0;
    virtual void ApplyTickPort(const std::string& name) = 0;
    virtual void ApplyError(const std::string& text) = 0;
};

class Win32Display final : public Display {
  public:
    // The message the window's procedure answers by calling Drain().
    static constexpr UINT kDrainMessage = WM_APP + 1;

    // Made on the UI thread: the thread that applies changes at once.
    explicit Win32Display(DisplayTarget& target);
    // The window that receives kDrainMessage. Changes queued from other
    // threads before it was attached are posted now.
    void Attach(HWND window);
    // Applies every queued change, in order. UI thread only.
    void Drain();

    void SetText(Control c, const std::string& text) override;
    void SetVisible(Control c, bool visible) override;
    void SetEnabled(Control c, bool enabled) override;
    void SetHint(Control c, const std::string& text) override;
    void SwitchTimer(Timer t, bool on) override;
    void TickPort(const std::string& name) override;
    void ShowError(const std::string& text) override;

    // Drain messages posted so far (for the tests: one per batch).
    unsigned long PostedDrains() const;

  private:
    struct Change {
        enum class What { kText, kVisible, kEnabled, kHint, kTimer, kTickPort, kError };
        What what;
        Control control = Control::Button3;
        Timer timer = Timer::timer1;
        bool on = false;
        std::string text;
    };

    void Post(Change change);
    void Apply(const Change& change);

    DisplayTarget& target_;
    const DWORD uiThread_;
    mutable std::mutex mutex_;
    HWND window_ = nullptr;      // guarded by mutex_
    std::deque<Change> queue_;   // guarded by mutex_
    bool drainPending_ = false;  // guarded by mutex_
    unsigned long posted_ = 0;   // guarded by mutex_
};

}  // namespace vpdiag::win32
