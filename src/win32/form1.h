// The one window, native Win32: the controls and menu of the presentation's
// layout table showing what the presenter decides, and the handlers
// forwarded to it. What only Win32 does stays here: the controls and their
// fonts at the monitor's density, the menu's commands, the tool tips and the
// screen reader's texts, the message boxes and the message loop.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "devices/serial_devices.h"
#include "dialogue/observer_fan_out.h"
#include "history/history_store.h"
#include "port/transport.h"
#include "presentation/layout.h"
#include "presentation/presenter.h"
#include "presentation/readings_presenter.h"
#include "presentation/settings.h"
#include "presentation/view.h"
#include "session/session.h"
#include "win32/accessibility.h"
#include "win32/file_dialogs.h"
#include "win32/history_window.h"
#include "win32/trace_window.h"

namespace vpdiag::win32 {

// The window's settings in an INI file: "ui/language" is [ui] language=.
class ProfileSettings : public presentation::Settings {
  public:
    // Empty: nothing is kept.
    explicit ProfileSettings(std::wstring file) : file_(std::move(file)) {}
    std::optional<std::string> Get(std::string_view key) const override;
    void Set(std::string_view key, const std::string& value) override;

  private:
    std::wstring file_;
};

class Form1 final : private presentation::View, private presentation::ReadingsView {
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
        // Opens a web page; by default the shell's default action.
        std::function<void(HWND owner, const std::wstring& target)> open;
        // The ports present, listed each time the port menu opens.
        std::function<std::vector<SerialDevice>()> listPorts;
        // The session's protocol trace, shown live by Tools > Protocol trace;
        // null: no trace, the item is greyed. It must outlive the window.
        trace::Writer* traceWriter = nullptr;
        // The history of readings; by default the settings file's (group
        // "history"), in %LOCALAPPDATA%\vpdiag\history.sqlite.
        std::function<HistoryConfig()> history;
        // The Save dialog of "Save report…" and "Export CSV…"; by default
        // the system's.
        SaveAsker askSave;
        // The printer of "Print report…"; by default the system's print dialog.
        PrinterAsker askPrinter;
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
    HMENU PortMenu() const { return Submenu("N2"); }
    HMENU LanguageMenu() const { return Submenu("Language1"); }
    // The live protocol trace; null until Tools > Protocol trace opened it.
    TraceWindow* Trace() const { return traceWindow_.get(); }
    Session& GetSession() { return presenter_->GetSession(); }
    presentation::Form1Presenter& Presenter() { return *presenter_; }
    bool TimerRunning(Timer t) const { return timerOn_[static_cast<int>(t)]; }
    const std::string& TickedPort() const { return presenter_->Ports().Ticked(); }
    UINT Dpi() const { return dpi_; }
    presentation::ReadingsPresenter& Readings() { return *readings_; }
    // The History window; null until "History…" opened it.
    HistoryWindow* History() const { return historyWindow_.get(); }
    // What the window tells a screen reader of a control.
    const Accessibility& Accessible() const { return accessibility_; }

    // Runs the message loop until the window is closed; the exit code.
    static int RunMessageLoop(HWND dialogWindow);

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void OnCommand(int id, int code);

    // Building and laying out.
    void CreateControls();
    void BuildMenu();
    void MakeFonts();
    void FreeFonts();
    HFONT FontOf(const presentation::Font& f) const;
    void Layout();
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
    int ClientHeight96() const;
    // The width of a control's text in its font, in pixels.
    int TextWidth(HWND control) const;
    RECT WindowBoundsFor(int clientWidth96, int clientHeight96) const;
    HMENU Submenu(std::string_view name) const;
    int Box(const std::string& text, const std::string& title, UINT flags);
    void OpenTraceWindow();

    // presentation::View.
    void SetText(std::string_view name, const std::string& text) override;
    std::string Text(std::string_view name) const override;
    void SetVisible(std::string_view name, bool visible) override;
    void SetEnabled(std::string_view name, bool enabled) override;
    void SetChecked(std::string_view name, bool checked) override;
    void SetHint(std::string_view name, const std::string& hint) override;
    void SetAccessible(std::string_view name, const std::string& accessibleName,
                       const std::string& description) override;
    void SwitchTimer(Timer t, bool on) override;
    void SetPortMenu(const std::vector<presentation::PortMenuItem>& fixed,
                     const std::vector<presentation::PortMenuItem>& extras) override;
    void SetStatusLine(const presentation::StatusLine& status) override;
    bool Confirm(const std::string& title, const std::string& text) override;
    void ShowMessage(presentation::MessageKind kind, const std::string& title,
                     const std::string& text) override;
    void FocusAtStart(std::string_view name) override;
    void RepaintNow(std::string_view name) override;
    void OpenWebPage(const std::string& address) override;
    void CloseWindow() override;
    void SetToolTip(HWND control, const std::wstring& text);

    // presentation::ReadingsView.
    std::optional<presentation::SaveAnswer> AskSavePath(
        const presentation::SaveQuestion& question) override;
    std::optional<std::string> Print(const ReportLayout& layout,
                                     const std::string& docName) override;
    void ShowHistory(HistoryStore& store) override;
    void AddReadingsItems();

    Options options_;
    ProfileSettings settings_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::vector<HWND> controls_;  // by index in presentation::Controls()
    HMENU menu_ = nullptr;
    std::map<std::string, HMENU, std::less<>> submenus_;  // by object name
    UINT dpi_ = 96;
    HFONT regular8_ = nullptr;
    HFONT bold8_ = nullptr;
    HFONT bold10_ = nullptr;
    HBITMAP logo_ = nullptr;
    std::array<bool, 2> timerOn_{};
    std::vector<std::string> portExtras_;  // the names of the extra port items, "Demo" last
    HWND focus_ = nullptr;                 // the control that had the focus before a deactivation
    Accessibility accessibility_;
    std::unique_ptr<TraceWindow> traceWindow_;  // made when first asked for
    // The readings: the session's observer with the caller's, so they go
    // after the presenter, which owns the session.
    std::unique_ptr<presentation::ReadingsPresenter> readings_;
    ObserverFanOut observers_;
    std::unique_ptr<HistoryWindow> historyWindow_;  // over the readings' store
    // Last: it owns the session, whose port thread reaches the presenter.
    std::unique_ptr<presentation::Form1Presenter> presenter_;
};

}  // namespace vpdiag::win32
