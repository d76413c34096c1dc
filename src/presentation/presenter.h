// The window Form1's decisions, once for both windows: what the controls,
// the menu and the status line show, when the timers run, and what every
// handler does. A window implements View, forwards its events here and
// paints what it is told; the Qt window and the Win32 window differ only in
// their widgets.
//
// The presenter owns the session. The dialogue's changes (Display) and its
// events (DialogueObserver) come on the link thread too: they join one
// queue, in order, and the link thread never waits. The presenter asks for a
// drain through `wake` (a posted message, a queued call) and applies them on
// the UI thread; a change made on the UI thread is applied at once, after
// everything queued before it. What it hands the view is coalesced: a value
// that did not change is not set again, and the status line's block count is
// painted a few times a second, not for every block.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "devices/device_watcher.h"
#include "dialogue/display.h"
#include "dialogue/observer.h"
#include "dialogue/observer_fan_out.h"
#include "i18n/texts.h"
#include "port/transport.h"
#include "presentation/port_menu.h"
#include "presentation/settings.h"
#include "presentation/status_text.h"
#include "presentation/view.h"
#include "session/adapter_check.h"
#include "session/session.h"

namespace vpdiag::presentation {

class Form1Presenter final : private Display, private DialogueObserver {
  public:
    struct Options {
        TransportFactory factory;
        Clock* clock = nullptr;  // the system's clock when null
        // The session's options; its observer is told of the dialogue
        // after the presenter, and its status callback is the presenter's.
        Session::Options session;
        // The settings the window keeps (language, web address); null: none kept.
        Settings* settings = nullptr;
        // Asks the UI thread to call Drain() soon. Any thread; returns at once.
        std::function<void()> wake;
        // The serial ports present; by default ListSerialDevices().
        std::function<std::vector<SerialDevice>()> listDevices;
        // The caption of the error box and the clear question: the program's title.
        std::string programTitle = "vpdiag";
        // The version the About box names.
        std::string version;
        // Whether a protocol trace is kept (Tools > Protocol trace).
        bool traceAvailable = false;
        // Told of every language the window takes, before its texts are set
        // again: for the toolkit's own texts (Qt's dialogue buttons).
        std::function<void(UiLanguage)> onLanguage;
        // Whether brltty is installed; by default BrlttyInstalled().
        std::function<bool()> brlttyInstalled;
        // An FTDI adapter's latency timer setting in ms for a port; by
        // default FtdiLatencyTimerMs() (the registry on Windows, none elsewhere).
        std::function<std::optional<int>(const std::string&)> latencyTimerOf;
        // Starts watching the serial devices from Start() on: `changed` is
        // called, on any thread, when one is added or removed. By default
        // WatchSerialDevices() (udev on Linux; nothing on Windows).
        std::function<std::unique_ptr<DeviceWatcher>(std::function<void()> changed)> watchDevices;
    };

    // The status line's block count is painted at most this often.
    static constexpr std::chrono::milliseconds kStatusInterval{250};

    // Made on the UI thread, after the view's widgets exist.
    Form1Presenter(View& view, Options options);
    // Closes the port first: its thread reaches the queue.
    ~Form1Presenter() override;
    Form1Presenter(const Form1Presenter&) = delete;
    Form1Presenter& operator=(const Form1Presenter&) = delete;

    // The window's start-up: every text in the stored language, the port
    // menu, the status line, then FormCreate (its error box comes before
    // the window is shown).
    void Start();

    // The handlers, by what the user does. Each runs through the error box:
    // an error ends the handler at the failing step and the window goes on.
    void Exit1Click();
    void About1Click();
    void Zelvansoftware1Click();
    void Image1Click();
    void GroupBox2Click();
    void Button3Click();
    void Button4Click();
    void Button1Click();  // "Clear errors": asks first
    void timer1Timer();
    void Timer2Timer();
    void FaultButtonClick(std::uint8_t code);  // t50 ... t5e
    // A port chosen in the menu: Com11Click ... Com41Click with their
    // names, or a port present, or "Demo".
    void PortChosen(const std::string& name);
    // The port menu is about to open: the ports present, listed afresh.
    void PortMenuOpening();
    void LanguageChosen(UiLanguage lang);
    void AboutVpdiag1Click();
    // Tools > Check adapter…: the dialogue's port is closed, checked on a
    // thread of its own (up to a second for a dead adapter), opened again,
    // and what was found shown.
    void CheckAdapter1Click();

    // Applies what is queued. UI thread, when woken.
    void Drain();
    // Runs one handler of the window's own through the error box.
    void Guarded(const std::function<void()>& handler);

    Session& GetSession() { return session_; }
    UiLanguage Language() const { return language_; }
    // `source` under `context` in the window's language.
    std::string Tr(std::string_view context, std::string_view source) const;
    const PortMenu& Ports() const { return ports_; }
    bool TimerRunning(Timer t) const { return timerOn_[static_cast<std::size_t>(t)]; }
    const StatusLine& ShownStatus() const { return shownStatus_; }

  private:
    struct ControlState {
        std::optional<std::string> text;
        std::optional<bool> visible;
        std::optional<bool> enabled;
        std::optional<std::string> hint;  // as shown, translated
    };
    // A failure of the link thread, worded when it is shown.
    struct Failure {
        bool serial = false;
        std::string step;  // a port's failing step; else the whole text
        int code = 0;
    };

    // Display, from either thread.
    void SetText(Control c, const std::string& text) override;
    void SetVisible(Control c, bool visible) override;
    void SetEnabled(Control c, bool enabled) override;
    void SetHint(Control c, const std::string& text) override;
    void SwitchTimer(Timer t, bool on) override;
    void TickPort(const std::string& name) override;
    void ShowError(const std::string& text) override;
    void ShowFailure(const std::exception& error) override;

    // DialogueObserver, on the link thread: the codes held without a button.
    void Linked() override;
    void FaultsRead(const FaultRecords& answer) override;

    void Post(std::function<void()> change);
    void WakeOnce();
    void StatusChanged();

    // Applying, on the UI thread.
    void ApplyText(Control c, const std::string& text);
    void ApplyHint(Control c, const std::string& source);
    void ShowMemo2(const std::string& source);
    void ShowErrorBox(const std::string& text);
    void ShowFailureBox(const Failure& failure);
    void ApplyTick(const std::string& name);
    void PushPortMenu();
    void RefreshStatus(bool now);
    void Retranslate();
    void SetAccessibleTexts();
    std::string WebAddress() const;
    void CheckDone(const AdapterCheck& result);

    View& view_;
    Options options_;
    const std::thread::id uiThread_;
    UiLanguage language_ = UiLanguage::kAsSpecified;

    // What the view shows, as the presenter last set it (UI thread).
    std::array<ControlState, static_cast<std::size_t>(Control::t5e) + 1> shown_{};
    std::array<bool, 2> timerOn_{};
    PortMenu ports_;
    std::vector<PortMenuItem> shownFixed_, shownExtras_;
    // What the dialogue last put up, as it gave it, and what Memo2 then showed.
    std::string memo2Source_;
    std::string memo2Shown_;
    std::array<std::string, 15> hintSource_{};  // of t50 ... t5e
    std::vector<std::uint8_t> withoutButton_;   // codes held without a button
    StatusLine shownStatus_;
    // When each serial device was first listed, for an adapter that goes
    // away seconds after it appeared (brltty); the probe's answer, once.
    // SeeDevices returns the devices listed last time and gone now.
    std::vector<std::string> SeeDevices(const std::vector<SerialDevice>& devices);
    std::string TakenByBrltty(const LinkStatus& status);
    bool BrlttyHere();
    void DevicesChanged();
    std::map<std::string, Clock::time_point> firstSeen_;  // kept after a device goes
    std::set<std::string> present_;                       // as last listed
    std::optional<bool> brltty_;
    // A device that went away seconds after it appeared, with no port
    // failing on it: named in the status line until a port is chosen or
    // opens, or the device is listed again.
    std::string vanished_;
    LinkStatus shownLinkStatus_;
    std::optional<Clock::time_point> statusPaintedAt_;
    std::string statusPort_;  // the port the description below is for
    std::string statusPortDescription_;
    std::optional<int> statusLatencyTimerMs_;

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> statusDirty_{false};
    bool closing_ = false;  // UI thread
    // A listing is queued for the watcher's news: a burst of events (the
    // tty, its links) makes one.
    std::atomic<bool> relistPending_{false};
    // After the queue it posts to; stopped first when the presenter goes.
    std::unique_ptr<DeviceWatcher> watcher_;

    // The adapter check's thread, joinable while a check is under way, and
    // what to do when it ends (UI thread).
    std::thread checkThread_;
    bool reopenAfterCheck_ = false;

    // The presenter first, then the caller's observer.
    ObserverFanOut observers_;
    // Last: the session closes its port first when it goes, while
    // everything its thread reaches still exists.
    Session session_;
};

}  // namespace vpdiag::presentation
