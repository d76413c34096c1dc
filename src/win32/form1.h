// The one window, native Win32: the controls and menu of the layout table
// and the handlers, over the session that holds the shared state, the serial
// port and the link. It shares nothing with the Qt window but the session.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "dialogue/observer_fan_out.h"
#include "port/transport.h"
#include "session/session.h"
#include "win32/held_codes.h"
#include "win32/i18n.h"
#include "win32/layout.h"
#include "win32/trace_window.h"
#include "win32/win32_display.h"

namespace vpdiag::win32 {

// The maker's web page: a setting ([maker] webAddress) with this default.
inline constexpr char kDefaultWebAddress[] = "https://zelvan-software.example/";

// A serial port present on the machine, for the port menu.
struct PortChoice {
    std::string name;     // what port.ini gets, e.g. "COM5"
    std::string caption;  // what the menu shows, e.g. "COM5 — USB Serial Port"
};

class Form1 final : private DisplayTarget {
  public:
    struct Options {
        TransportFactory factory;
        Clock* clock = nullptr;  // the system's clock when null
        Session::Options session;
        // The settings file (language, web address); by default
        // %APPDATA%\vpdiag\vpdiag.ini.
        std::wstring settingsFile;
        // Shows a modal message box and returns the button pressed; by
        // default MessageBoxW.
        std::function<int(HWND owner, const std::wstring& text, const std::wstring& title,
                          UINT flags)>
            messageBox;
        // Opens a web page or a folder; by default the shell's default action.
        std::function<void(HWND owner, const std::wstring& target)> open;
        // The ports present, listed each time the port menu opens.
        std::function<std::vector<PortChoice>()> listPorts;
        // The session's protocol trace, shown live by Tools > Protocol trace;
        // null: no trace, the item is greyed. It must outlive the window.
        trace::Writer* traceWriter = nullptr;
    };

    // Creates the window (not yet shown) and runs FormCreate in it, so that
    // its error box comes before the window is shown.
    explicit Form1(Options options);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Shows the window centred on the desktop.
    void Show(int showCommand = SW_SHOWNORMAL);
    HWND Window() const { return hwnd_; }
    HWND ControlWindow(std::string_view name) const;
    HWND ControlWindow(Control c) const;
    HMENU PortMenu() const { return portMenu_; }
    HMENU LanguageMenu() const { return languageMenu_; }
    // The live protocol trace; null until Tools > Protocol trace opened it.
    TraceWindow* Trace() const { return traceWindow_.get(); }
    Session& GetSession() { return session_; }
    bool TimerRunning(Timer t) const { return timerOn_[static_cast<int>(t)]; }
    const std::string& TickedPort() const { return tickedPort_; }
    UINT Dpi() const { return dpi_; }

    // Runs the message loop until the window is closed; the exit code.
    static int RunMessageLoop(HWND dialogWindow);

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    template <class Handler>
    void Run(Handler&& handler);
    void ShowErrorBox(const std::string& what);
    int Box(const std::string& text, const std::string& title, UINT flags);

    // Building and laying out.
    void CreateControls();
    void BuildMenu();
    void MakeFonts();
    void FreeFonts();
    HFONT FontOf(const Font& f) const;
    void Layout();
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
    int ClientHeight96() const;
    // The width of a control's text in its font, in pixels.
    int TextWidth(HWND control) const;
    RECT WindowBoundsFor(int clientWidth96, int clientHeight96) const;
    void Retranslate();

    // The handlers.
    void FormCreate();
    void FormResize();
    void Exit1Click();
    void About1Click();
    void Zelvansoftware1Click();
    void Image1Click();
    void GroupBox2Click();
    void Button3Click();
    void Button4Click();
    void Button1Click();
    void timer1Timer();
    void Timer2Timer();
    void FaultButtonClick(std::uint8_t code);
    void ChoosePort(const std::string& name);
    void ChooseLanguage(UiLanguage lang);
    void AboutVpdiag1Click();
    void Trace1Click();
    void OpenMakerPage();
    void OnCommand(int id, int code);

    // The port menu.
    void TickPortItem(const std::string& name);
    bool MenuCarriesPort(const std::string& name) const;
    void RebuildPortMenu();

    // The status line.
    void PostStatusRefresh();
    void RefreshStatus();

    // Settings.
    std::string Setting(const wchar_t* section, const wchar_t* key,
                        const std::string& fallback) const;
    void StoreSetting(const wchar_t* section, const wchar_t* key, const std::string& value) const;

    // DisplayTarget: the dialogue's changes, on the UI thread.
    void ApplyText(Control c, const std::string& text) override;
    void ApplyVisible(Control c, bool visible) override;
    void ApplyEnabled(Control c, bool enabled) override;
    void ApplyHint(Control c, const std::string& text) override;
    void ApplyTimer(Timer t, bool on) override;
    void ApplyTickPort(const std::string& name) override;
    void ApplyError(const std::string& text) override;
    void ShowMemo2(const std::string& source);
    void ShowHint(Control c, const std::string& source);
    void SetHintText(HWND control, const std::wstring& text);

    Options options_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::vector<HWND> controls_;  // by index in Controls()
    HMENU menu_ = nullptr;
    HMENU portMenu_ = nullptr;
    HMENU helpMenu_ = nullptr;
    HMENU toolsMenu_ = nullptr;
    HMENU languageMenu_ = nullptr;
    UINT dpi_ = 96;
    HFONT regular8_ = nullptr;
    HFONT bold8_ = nullptr;
    HFONT bold10_ = nullptr;
    HBITMAP logo_ = nullptr;
    std::array<bool, 2> timerOn_{};
    std::string tickedPort_;
    std::vector<PortChoice> portExtras_;  // of the last listing, "Demo" last
    UiLanguage language_ = UiLanguage::kAsSpecified;
    // What the dialogue last put up, as it gave it, and what Memo2 then showed.
    std::string memo2Source_;
    std::wstring memo2Shown_;
    std::array<std::string, 15> hintSource_;  // of t50 ... t5e
    std::atomic<bool> statusRefreshPosted_{false};
    bool built_ = false;
    std::unique_ptr<TraceWindow> traceWindow_;  // made when first asked for

    // The session's observer: the codes for the status line, then the
    // observer the caller gave. Before the session, which tells them from
    // the start.
    HeldWithoutButton held_{[this] { PostStatusRefresh(); }};
    ObserverFanOut observers_;
    // After everything the port's thread reaches through the display: the
    // session closes its port first when it goes.
    Win32Display display_;
    Session session_;
};

}  // namespace vpdiag::win32
