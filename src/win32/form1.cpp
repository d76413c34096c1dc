/*
 * Runs the main window on plain Win32: it builds the controls and menus from the presentation
 * tables, turns window messages into presenter calls and carries out what the presenters ask of
 * their view. Construction follows a fixed order: window, density, fonts, controls, menu, then the
 * readings presenter, and last the main presenter, which needs the readings as an observer. The
 * presenters' wake callbacks post messages, so draining happens in the message handler. Handlers
 * test presenter_ because messages also arrive before it exists and after it is gone. The
 * controls_ vector runs parallel to the Controls() table, so an index into one serves the other.
 */
#include "win32/form1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "reading/report_gdi.h"
#include "settings/settings.h"
#include "version/version.h"
#include "win32/control_ids.h"
#include "win32/error_box.h"
#include "win32/ids.h"
#include "win32/text.h"

namespace vpdiag::win32 {

namespace {

using presentation::Controls;
using presentation::ControlSpec;
using presentation::FindControl;
using presentation::Kind;
using presentation::MenuKind;
using presentation::Menus;
using presentation::MenuSpec;

constexpr wchar_t kWindowClass[] = L"VpdiagForm1";
// The two drain messages lie above WM_APP, where neither the system nor the common controls have
// messages of their own.
constexpr UINT kDrainMessage = WM_APP + 1;
constexpr UINT kReadingsDrainMessage = WM_APP + 2;
// Indexed by the Timer value in SwitchTimer, in step with kTimerIntervals and timerOn_. A further
// timer needs an id other than 3, which the flush timer holds.
constexpr UINT_PTR kTimerIds[] = {1, 2};  // timer1, Timer2
// Sends what waits for a history server and keeps the SQLite log short.
constexpr UINT_PTR kFlushTimerId = 3;
constexpr UINT kFlushIntervalMs = 60 * 1000;
// In the order of kTimerIds. WM_TIMER repeats at the interval until the timer is killed, so the
// fault delay too goes on firing until SwitchTimer turns it off.
constexpr UINT kTimerIntervals[] = {static_cast<UINT>(Session::kWatchdogInterval.count()),
                                    static_cast<UINT>(Session::kFaultDisplayDelay.count())};
// The window is created with these styles and WindowBoundsFor computes the frame from them, so
// both must use the same constants.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX;
constexpr DWORD kExStyle = 0;

// Per-monitor DPI, where the system has it (Windows 10 1607 on); older
// systems get the system's one DPI.
struct DpiApi {
    // Null where user32.dll lacks the function; test before calling.
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

    // Looked up at run time, since a direct import would keep the program from loading on a system
    // without these functions. GetModuleHandleW takes no reference, so there is nothing to free.
    DpiApi() {
        if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
            getDpiForWindow = reinterpret_cast<decltype(getDpiForWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
            adjustWindowRectExForDpi = reinterpret_cast<decltype(adjustWindowRectExForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
        }
    }
};

// The lookup runs once, at the first call; later calls share the result.
const DpiApi& DpiFunctions() {
    static const DpiApi api;
    return api;
}

// Prefers the window's own density. Where the function is absent or returns 0, the screen's
// vertical density stands in, and 96 if even that is not positive, so callers may divide by the
// result.
UINT DpiOf(HWND hwnd) {
    if (DpiFunctions().getDpiForWindow) {
        if (UINT dpi = DpiFunctions().getDpiForWindow(hwnd)) return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// MIIM_STRING alone leaves the item's id, state and submenu as they were. An item the menu does
// not hold makes the call fail quietly, which SetText relies on when it tries one menu after
// another.
void SetMenuText(HMENU menu, UINT item, bool byPosition, const std::string& text) {
    std::wstring wide = Widen(text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = wide.data();
    SetMenuItemInfoW(menu, item, byPosition, &info);
}

// Empty when the system gives no application data folder; ProfileSettings then reads nothing and
// writes nothing.
std::wstring DefaultSettingsFile() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return std::wstring(folder) + L"\\vpdiag\\vpdiag.ini";
}

// The buffer has one place more than the text for the terminating null. For "COM3" the length is
// 4, the buffer 5, and the count returned, 4, cuts the null off again. The final resize also
// matters because the reported length may exceed the real one.
std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Information leaves the switch for the common return, so a value outside the three cases gets
// that icon as well.
UINT IconOf(presentation::MessageKind kind) {
    switch (kind) {
        case presentation::MessageKind::kError:
            return MB_ICONSTOP;
        case presentation::MessageKind::kWarning:
            return MB_ICONWARNING;
        case presentation::MessageKind::kInformation:
            break;
    }
    return MB_ICONINFORMATION;
}

// The static makes registration happen once per process, with the procedure of the first call. The
// outcome is not passed on: a failed registration shows up as CreateWindowExW failing in the
// constructor.
void RegisterWindowClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(IDI_vpdiag));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour given as a class brush must be raised by one, so that colour 0 is not
        // taken for a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

// "ui/language" as the INI file's section and key.
std::pair<std::wstring, std::wstring> SectionAndKey(std::string_view key) {
    // The first slash divides: "ui/language" gives section "ui" and key "language", while "a/b/c"
    // gives "a" and "b/c". A key without a slash goes to the section "General".
    const std::size_t slash = key.find('/');
    if (slash == std::string_view::npos) return {L"General", Widen(key)};
    return {Widen(key.substr(0, slash)), Widen(key.substr(slash + 1))};
}

}  // namespace

// ---- Settings -----------------------------------------------------------------

std::optional<std::string> ProfileSettings::Get(std::string_view key) const {
    if (file_.empty()) return std::nullopt;
    const auto [section, name] = SectionAndKey(key);
    wchar_t buffer[1024] = {};
    // The control character serves as the default, so a missing key comes back as nullopt while a
    // key present with no value comes back as an empty string. The buffer holds values of up to
    // 1023 characters.
    const DWORD n = GetPrivateProfileStringW(section.c_str(), name.c_str(), L"\x1f", buffer, 1024,
                                             file_.c_str());
    const std::wstring value(buffer, n);
    if (value == L"\x1f") return std::nullopt;
    return Narrow(value);
}

void ProfileSettings::Set(std::string_view key, const std::string& value) {
    if (file_.empty()) return;
    // Makes the file's folder before the first write, since the write creates the file but not its
    // folder. That the folder already exists is the usual case, so the result is not looked at.
    // Just the last level is made; its parent must exist.
    const std::size_t slash = file_.find_last_of(L"\\/");
    if (slash != std::wstring::npos) CreateDirectoryW(file_.substr(0, slash).c_str(), nullptr);
    const auto [section, name] = SectionAndKey(key);
    WritePrivateProfileStringW(section.c_str(), name.c_str(), Widen(value).c_str(), file_.c_str());
}

// ---- Construction -----------------------------------------------------------

Form1::Form1(Options options)
    : options_(std::move(options)),
      settings_(options_.settingsFile.empty() ? DefaultSettingsFile() : options_.settingsFile) {
    // The class must be registered before the window can be created from it.
    RegisterWindowClass(&Form1::Procedure);
    // hwnd_ stays null until this call returns, so Procedure hands the messages sent during
    // creation to the system's default handling and Handle does not see a half-built object.
    hwnd_ =
        CreateWindowExW(kExStyle, kWindowClass, Widen(presentation::kWindowCaption.source).c_str(),
                        kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw std::runtime_error("CreateWindowExW failed");
    // Density first, since the fonts are scaled by it, then the fonts, since CreateControls gives
    // them to the controls.
    dpi_ = DpiOf(hwnd_);
    MakeFonts();
    CreateControls();
    BuildMenu();

    // The client area of the layout at this monitor's density, centred on
    // the desktop.
    const RECT bounds = WindowBoundsFor(presentation::kWindowWidth, presentation::kWindowHeight);
    // The work area leaves out the taskbar. On one 1920 pixels wide starting at 0, a window of 700
    // gets its left edge at (1920 - 700) / 2 = 610.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const RECT& work = monitor.rcWork;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_SIZE does no layout while presenter_ is null, so the resize just above has placed nothing
    // yet.
    Layout();

    presentation::ReadingsPresenter::Options r;
    // Captures the window handle by value and not the form, so a wake-up touches no member of this
    // object.
    r.wake = [hwnd = hwnd_] { PostMessageW(hwnd, kReadingsDrainMessage, 0, 0); };
    // presenter_ is still null here. The callback looks at it when called, so it must not run
    // before the main presenter has been made below.
    r.portName = [this] { return presenter_->GetSession().Port().Port(); };
    r.listDevices = options_.listPorts;
    if (!r.listDevices) r.listDevices = [] { return ListSerialDevices(); };
    r.settings = &settings_;
    r.history = options_.history;
    if (!r.history) {
        const std::string file =
            Narrow(options_.settingsFile.empty() ? DefaultSettingsFile() : options_.settingsFile);
        // Holds a copy of the path and opens the settings anew at each call, so the history
        // configuration follows what the file says at that moment.
        r.history = [file] {
            SettingsFile settings(file);
            return HistoryConfig::FromSettings(settings);
        };
    }
    r.toolVersion = Version();
    // Made ahead of the main presenter because its address goes into observers_, which the session
    // is given below.
    readings_ = std::make_unique<presentation::ReadingsPresenter>(
        static_cast<presentation::View&>(*this), static_cast<presentation::ReadingsView&>(*this),
        std::move(r));
    AddReadingsItems();
    // These ticks do nothing until presenter_ is set, as the WM_TIMER case tests it first.
    SetTimer(hwnd_, kFlushTimerId, kFlushIntervalMs, nullptr);

    presentation::Form1Presenter::Options o;
    o.factory = options_.factory;
    o.clock = options_.clock;
    // The session's options are copied whole, with the caller's observer in them. The line that
    // puts observers_ in its place must stay after this one, or the copy would overwrite it and
    // the readings would hear nothing.
    o.session = options_.session;
    observers_.Add(readings_.get());
    observers_.Add(options_.session.observer);
    o.session.observer = &observers_;
    o.settings = &settings_;
    // PostMessageW returns at once whatever the UI thread is doing.
    o.wake = [hwnd = hwnd_] { PostMessageW(hwnd, kDrainMessage, 0, 0); };
    // With no caller's function, the presenter's own default for listDevices is kept.
    if (options_.listPorts) o.listDevices = options_.listPorts;
    o.programTitle = ProgramTitle();
    o.version = Version();
    o.traceAvailable = options_.traceWriter != nullptr;
    // Passes a language change to what the main presenter does not own. The trace and history
    // windows are made when first opened, so either may be null here.
    o.onLanguage = [this](UiLanguage lang) {
        if (traceWindow_) traceWindow_->Retranslate();
        readings_->SetLanguage(lang);
        if (historyWindow_) historyWindow_->SetLanguage(lang);
    };
    presenter_ = std::make_unique<presentation::Form1Presenter>(
        static_cast<presentation::View&>(*this), std::move(o));
    // Called once presenter_ is assigned, so that callbacks which use that pointer, such as
    // portName, find it during the start.
    presenter_->Start();
    // Brings the readings into line with the language the main presenter holds after its start.
    readings_->SetLanguage(presenter_->Language());
}

Form1::~Form1() {
    // The trace window's translation callback calls presenter_, so the window goes before the
    // presenter does.
    traceWindow_.reset();
    historyWindow_.reset();
    // The port's thread reaches the presenter: it stops while the window's
    // parts still exist.
    presenter_.reset();
    // Null when the window has already been closed, since WM_NCDESTROY clears it. Otherwise
    // WM_DESTROY runs now with presenter_ empty and skips closing the port. The fonts and the logo
    // are deleted after the controls that use them.
    if (hwnd_) DestroyWindow(hwnd_);
    FreeFonts();
    if (logo_) DeleteObject(logo_);
}

void Form1::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
}

// A linear search by object name; null for a name not in the table. The second bound keeps the
// index within controls_ while CreateControls is still filling it.
HWND Form1::ControlWindow(std::string_view name) const {
    const auto specs = Controls();
    for (std::size_t i = 0; i < specs.size() && i < controls_.size(); ++i)
        if (specs[i].name == name) return controls_[i];
    return nullptr;
}

HWND Form1::ControlWindow(Control c) const { return ControlWindow(ControlName(c)); }

HMENU Form1::Submenu(std::string_view name) const {
    const auto it = submenus_.find(name);
    return it == submenus_.end() ? nullptr : it->second;
}

void Form1::MakeFonts() {
    // Also drops the previous density's fonts. Controls that were given the old handles must be
    // sent WM_SETFONT before they draw again, as the WM_DPICHANGED case does.
    FreeFonts();
    // The TrueType form of MS Sans Serif: it holds Cyrillic on every
    // Windows and scales to any density, where the bitmap face has Cyrillic
    // only on a Russian system and 96 DPI sizes only.
    const auto make = [this](int points, bool bold) {
        // A negative height asks for the character height without internal leading, which is what
        // a point size means. With 72 points to the inch, 8 points are 11 pixels at 96 DPI (10.67
        // rounded) and 16 at 144.
        return CreateFontW(-MulDiv(points, static_cast<int>(dpi_), 72), 0, 0, 0,
                           bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
    };
    regular8_ = make(8, false);
    bold8_ = make(8, true);
    bold10_ = make(10, true);
}

// Clears the handles as it deletes them, so it can run before any font exists and more than once.
void Form1::FreeFonts() {
    for (HFONT* f : {&regular8_, &bold8_, &bold10_}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

HFONT Form1::FontOf(const presentation::Font& f) const {
    // From 10 points up the bold face is used whatever f.bold says; smaller fonts come in 8
    // points, whatever size was asked.
    if (f.points >= 10) return bold10_;
    return f.bold ? bold8_ : regular8_;
}

void Form1::CreateControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Null if the resource cannot be loaded; the drawing code then leaves the picture's box blank.
    logo_ = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_logo), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    // Setting a maximum width also lets tips break into several lines, which the full status text
    // may need.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);

    // Created in the table's order, each at the bottom of the z-order: the
    // keyboard focus follows that order, and the group boxes, created last,
    // lie below the controls they frame.
    for (const ControlSpec& spec : Controls()) {
        // Kinds that set no class of their own below become static controls.
        const wchar_t* cls = L"STATIC";
        // WS_CLIPSIBLINGS keeps a control from painting over its overlapping siblings, which
        // matters for a group box and the controls in it.
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        DWORD ex = 0;
        switch (spec.kind) {
            case Kind::kButton:
                cls = L"BUTTON";
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case Kind::kGroupBox:
                cls = L"BUTTON";
                style |= BS_GROUPBOX;
                break;
            case Kind::kLabel:
                style |= SS_LEFT | SS_NOPREFIX;
                break;
            case Kind::kBorder:
                style |= SS_CENTER | SS_NOPREFIX | WS_BORDER;
                break;
            case Kind::kField:
                style |= SS_CENTER | SS_NOPREFIX | SS_SUNKEN;
                break;
            case Kind::kPicture:
                // SS_OWNERDRAW brings WM_DRAWITEM to the window, and SS_NOTIFY makes the picture
                // report clicks, which OnCommand awaits as STN_CLICKED.
                style |= SS_OWNERDRAW | SS_NOTIFY;
                break;
            case Kind::kMemo:
                cls = L"EDIT";
                // ES_WANTRETURN gives Enter to the memo as a line break; without it the dialog
                // handling in RunMessageLoop would take the key.
                style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
                // A memo hidden at the start is left out of the Tab order.
                if (spec.visible) style |= WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            case Kind::kLine:
                // Without SS_NOTIFY a static control lets the mouse through to its parent, and the
                // tool tip would not notice the pointer over the line.
                style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY;
                break;
        }
        if (spec.visible) style |= WS_VISIBLE;
        if (!spec.enabled) style |= WS_DISABLED;
        // Created with no size; Layout places it later. For a child window the menu argument
        // carries the control's id, by which WM_COMMAND and WM_DRAWITEM know it.
        HWND h = CreateWindowExW(
            ex, cls, Widen(spec.caption.source).c_str(), style, 0, 0, 0, 0, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(spec.name))), instance, nullptr);
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(spec.font)), FALSE);
        controls_.push_back(h);

        // The fault buttons' hints and the status line's whole text show as
        // tool tips.
        const bool faultButton = spec.control && *spec.control >= Control::t50;
        if (faultButton || spec.kind == Kind::kLine) {
            // The tool is identified by the control's own window handle, and TTF_SUBCLASS lets the
            // tip watch that control's mouse messages itself. The V2 size is accepted by older
            // common controls too. SetToolTip supplies the text later, using the same owner and
            // id.
            TTTOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = hwnd_;
            tool.uId = reinterpret_cast<UINT_PTR>(h);
            tool.lpszText = const_cast<wchar_t*>(L"");
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    // Zero lifts the edit control's default text limit to the largest it supports.
    SendMessageW(ControlWindow("Memo2"), EM_SETLIMITTEXT, 0, 0);
}

void Form1::BuildMenu() {
    // The table's menu: each submenu made before its items, an item a
    // command of its own object name's id.
    menu_ = CreateMenu();
    // The menu bar is kept in the same map as its submenus, so top-level entries find their parent
    // like the others, and the loops over submenus_ reach the bar too.
    submenus_[""] = menu_;
    for (const MenuSpec& m : Menus()) {
        // Null for a parent not yet made, and nothing would then be appended; the table must name
        // a submenu ahead of its contents.
        HMENU parent = Submenu(m.parent);
        const std::wstring caption = Widen(m.caption.source);
        switch (m.kind) {
            case MenuKind::kSubmenu: {
                HMENU sub = CreatePopupMenu();
                submenus_[std::string(m.name)] = sub;
                AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
                break;
            }
            case MenuKind::kSeparator:
                AppendMenuW(parent, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuKind::kItem:
            case MenuKind::kCheckItem:
                // Check items are added like plain ones; SetChecked and SetPortMenu put the marks
                // on by command id.
                AppendMenuW(parent, MF_STRING, MenuId(m.name), caption.c_str());
                break;
        }
    }
    // From here the window owns the menu with its submenus, and destroying the window frees them.
    SetMenu(hwnd_, menu_);
}

// The inverse of Scale, for the height: 900 pixels at 144 DPI give 600.
int Form1::ClientHeight96() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    return MulDiv(rc.bottom - rc.top, 96, static_cast<int>(dpi_));
}

// Takes a client size in 96-DPI units and returns pixels relative to the client's corner, so left
// and top are usually negative. Use the differences as width and height, not the corners as a
// position.
RECT Form1::WindowBoundsFor(int clientWidth96, int clientHeight96) const {
    RECT rc{0, 0, Scale(clientWidth96), Scale(clientHeight96)};
    // The frame the window has: its border, caption and menu bar as the
    // system draws them now (a menu bar may take two lines). Before the
    // window has a client area, the system's figures for the density.
    RECT window{};
    RECT client{};
    POINT origin{0, 0};
    if (hwnd_ && GetWindowRect(hwnd_, &window) && GetClientRect(hwnd_, &client) &&
        client.right > 0 && ClientToScreen(hwnd_, &origin)) {
        // Each side grows by the frame measured there. With the window's left edge at 100 and the
        // client's at 108, left becomes -8; with the client ending at 908 and the window at 916,
        // right grows by 8.
        rc.left -= origin.x - window.left;
        rc.top -= origin.y - window.top;
        rc.right += window.right - (origin.x + client.right);
        rc.bottom += window.bottom - (origin.y + client.bottom);
        return rc;
    }
    // Also reached while the window is minimized and its client area is empty. TRUE counts a menu
    // bar of one line.
    if (DpiFunctions().adjustWindowRectExForDpi) {
        DpiFunctions().adjustWindowRectExForDpi(&rc, kStyle, TRUE, kExStyle, dpi_);
    } else {
        AdjustWindowRectEx(&rc, kStyle, TRUE, kExStyle);
    }
    return rc;
}

// Needs controls_ complete, since it indexes it by the table's size. Runs after anything that
// changes the client's size, the density or a label's text.
void Form1::Layout() {
    const auto specs = Controls();
    const int height = ClientHeight96();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        presentation::Rect r = presentation::WindowRect(specs[i]);
        if (specs[i].name == "Memo2") r = presentation::Memo2Rect(height);
        // Ours keeps to the free band below Memo2 as the window grows.
        if (specs[i].kind == Kind::kLine) r = presentation::StatusLineRect(height);
        int width = Scale(r.width);
        // The captions over the identification fields size themselves to
        // their text, from their stored width: where the stored face is
        // missing, a wider one must not cut them, nor must a longer
        // translation.
        if (specs[i].kind == Kind::kLabel) width = std::max(width, TextWidth(controls_[i]));
        MoveWindow(controls_[i], Scale(r.left), Scale(r.top), width, Scale(r.height), TRUE);
    }
}

int Form1::TextWidth(HWND control) const {
    // A fresh device context holds the system font, so the control's own must be selected to
    // measure what will be drawn. The old font goes back before the context is released.
    const std::wstring text = WindowText(control);
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// ---- Message handling ---------------------------------------------------------

LRESULT CALLBACK Form1::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The first message to carry the pointer given to CreateWindowExW; it is stored with the
    // window for the messages that follow.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // hwnd_ is null while the window is being created and again after WM_NCDESTROY; both times the
    // default handling is enough.
    if (!self || !self->hwnd_) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT Form1::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kDrainMessage:
            if (presenter_) presenter_->Drain();
            return 0;
        case kReadingsDrainMessage:
            if (readings_) readings_->Drain();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wp), HIWORD(wp));
            return 0;
        case WM_TIMER:
            // One test for the three timers, though the flush itself goes to readings_.
            if (!presenter_) return 0;
            if (wp == kFlushTimerId) {
                if (readings_) readings_->FlushHistory();
            } else if (wp == kTimerIds[0]) {
                presenter_->timer1Timer();
            } else if (wp == kTimerIds[1]) {
                presenter_->Timer2Timer();
            }
            return 0;
        // Sizes that arrive during construction are passed over; the constructor calls Layout
        // itself.
        case WM_SIZE:
            if (presenter_) Layout();
            return 0;
        case WM_ACTIVATE:
            // The focus comes back where it was when the window is left and
            // entered again (Alt+Tab), as in a dialog box.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Remembers the focus just when it lies on one of this window's own controls.
                if (focus && IsChild(hwnd_, focus)) focus_ = focus;
            } else if (focus_ && IsWindow(focus_) && IsWindowVisible(focus_) &&
                       IsWindowEnabled(focus_)) {
                // Returning here skips the default handling, which would set the focus to the
                // window itself.
                SetFocus(focus_);
                return 0;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            const RECT lo =
                WindowBoundsFor(presentation::kWindowWidth, presentation::kMinWindowHeight);
            const RECT hi =
                WindowBoundsFor(presentation::kWindowWidth, presentation::kMaxWindowHeight);
            // Both limits are computed from the same width, so dragging can change the height
            // alone.
            info->ptMinTrackSize = {lo.right - lo.left, lo.bottom - lo.top};
            info->ptMaxTrackSize = {hi.right - hi.left, hi.bottom - hi.top};
            return 0;
        }
        case WM_DPICHANGED: {
            // The new density must be in place first: MakeFonts, Scale and WindowBoundsFor all
            // read it. MakeFonts deletes the old fonts, so the controls get the new ones straight
            // after.
            dpi_ = HIWORD(wp);
            MakeFonts();
            const auto specs = Controls();
            for (std::size_t i = 0; i < specs.size(); ++i)
                SendMessageW(controls_[i], WM_SETFONT,
                             reinterpret_cast<WPARAM>(FontOf(specs[i].font)), TRUE);
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            // Done before the size is corrected, so that the frame and the client height below are
            // measured on the window as it stands at the new density.
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // The suggestion scales the whole window; the layout's width is
            // fixed and its height bounded in 96-DPI units, whatever the
            // frame makes of the difference.
            const RECT fit =
                WindowBoundsFor(presentation::kWindowWidth,
                                std::clamp(ClientHeight96(), presentation::kMinWindowHeight,
                                           presentation::kMaxWindowHeight));
            SetWindowPos(hwnd_, nullptr, 0, 0, fit.right - fit.left, fit.bottom - fit.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The final size may equal the one before, with no WM_SIZE sent, yet fonts and scale
            // have changed.
            Layout();
            return 0;
        }
        case WM_INITMENUPOPUP:
            // Sent just before the menu drops down, the last moment at which the presenter can
            // bring its entries up to date.
            if (presenter_ && reinterpret_cast<HMENU>(wp) == PortMenu())
                presenter_->PortMenuOpening();
            return 0;
        case WM_CTLCOLORSTATIC: {
            // Stays null for a window that is not in controls_, which then gets the plain
            // button-face colours.
            const ControlSpec* spec = nullptr;
            for (std::size_t i = 0; i < controls_.size(); ++i)
                if (controls_[i] == reinterpret_cast<HWND>(lp)) spec = &Controls()[i];
            auto* dc = reinterpret_cast<HDC>(wp);
            const int color =
                spec && spec->kind == Kind::kField ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE;
            // The text's background must match the returned brush, or the letters would stand in
            // boxes of another colour. The brush belongs to the system and must not be deleted.
            SetBkColor(dc, GetSysColor(color));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(color));
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (item->CtlID != IDC_Image1) break;
            // Clears the whole box first, as the logo need not cover it.
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            if (logo_) {
                // The logo from the box's top-left corner, at its own size
                // in 96-DPI units.
                BITMAP bm{};
                GetObjectW(logo_, sizeof bm, &bm);
                HDC mem = CreateCompatibleDC(item->hDC);
                HGDIOBJ old = SelectObject(mem, logo_);
                SetStretchBltMode(item->hDC, HALFTONE);
                // A logo 120 pixels wide is drawn 180 wide at 144 DPI.
                StretchBlt(item->hDC, 0, 0, Scale(bm.bmWidth), Scale(bm.bmHeight), mem, 0, 0,
                           bm.bmWidth, bm.bmHeight, SRCCOPY);
                // The bitmap has to leave the memory context before that is deleted, so that logo_
                // is free to be selected at the next paint and deleted at the end.
                SelectObject(mem, old);
                DeleteDC(mem);
            }
            return TRUE;
        }
        // A child passes this message to its parent first, with its own handle in wp. Returning
        // TRUE stops the child from setting the arrow again.
        case WM_SETCURSOR: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wp));
            if (id >= IDC_t50 && id <= IDC_t5e) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_LBUTTONUP: {
            // The group box lets clicks through to the window: one on its
            // frame or free space, not on a child, is the group box's.
            const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            // The coordinates are taken as signed, since they can be negative on release: 0xFFFB
            // means -5, not 65531.
            if (presenter_ &&
                ChildWindowFromPointEx(hwnd_, at, CWP_SKIPINVISIBLE) == ControlWindow("GroupBox2"))
                presenter_->GroupBox2Click();
            return 0;
        }
        case WM_QUERYENDSESSION:
            // Logging off or shutting down: the window may go, as on its close box.
            return TRUE;
        case WM_ENDSESSION:
            // wp is zero when the end of the session was called off; the window then stays.
            if (wp) DestroyWindow(hwnd_);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Destroying the window closes the port; then the program ends.
            for (int i = 0; i < 2; ++i) {
                if (timerOn_[i]) KillTimer(hwnd_, kTimerIds[i]);
                timerOn_[i] = false;
            }
            KillTimer(hwnd_, kFlushTimerId);
            // Empty when the destructor destroys the window; the port has then gone with the
            // presenter.
            if (presenter_) {
                // An exception must not leave a window procedure, where it would have to pass
                // through the system's own calls.
                try {
                    presenter_->GetSession().ClosePort();
                } catch (const std::exception&) {
                    // Closing anyway; nobody is left to tell.
                }
            }
            // Makes GetMessageW return 0, which ends RunMessageLoop with exit code 0.
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The last message this window gets. The destructor sees the null and does not destroy
            // the window a second time.
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Form1::OnCommand(int id, int code) {
    if (!presenter_) return;
    presentation::Form1Presenter& p = *presenter_;
    if (id >= IDC_t50 && id <= IDC_t5e) {
        // Relies on the buttons' ids being consecutive: the id two above IDC_t50 gives 0x50 + 2 =
        // 0x52.
        if (code == BN_CLICKED) p.FaultButtonClick(static_cast<std::uint8_t>(0x50 + id - IDC_t50));
        return;
    }
    if (id >= IDM_PortExtra0 && id <= IDM_PortExtraLast) {
        const std::size_t i = static_cast<std::size_t>(id - IDM_PortExtra0);
        // The id is the entry's place in portExtras_, as SetPortMenu assigned it; one past the
        // present list is ignored. The name is passed as a copy because choosing a port may lead
        // to SetPortMenu, which clears the list.
        if (i < portExtras_.size()) p.PortChosen(std::string(portExtras_[i]));
        return;
    }
    switch (id) {
        case IDC_Button3:
            if (code == BN_CLICKED) p.Button3Click();
            return;
        case IDC_Button4:
            if (code == BN_CLICKED) p.Button4Click();
            return;
        case IDC_Button1:
            if (code == BN_CLICKED) p.Button1Click();
            return;
        case IDC_Image1:
            if (code == STN_CLICKED) p.Image1Click();
            return;
        default:
            break;
    }
    // What remains are menu commands, told apart by their object names from the table.
    const std::string_view item = MenuName(static_cast<UINT>(id));
    if (item == "Exit1") p.Exit1Click();
    if (item == "About1") p.About1Click();
    if (item == "Zelvansoftware1") p.Zelvansoftware1Click();
    if (item == "AboutVpdiag1") p.AboutVpdiag1Click();
    if (item == "Trace1") p.Guarded([this] { OpenTraceWindow(); });
    if (item == "CheckAdapter1") p.CheckAdapter1Click();
    if (item == "SaveReport1") p.Guarded([this] { readings_->SaveReportClick(); });
    if (item == "Print1") p.Guarded([this] { readings_->PrintClick(); });
    if (item == "History1") p.Guarded([this] { readings_->HistoryClick(); });
    if (item == "LanguageAsSpecified1") p.LanguageChosen(UiLanguage::kAsSpecified);
    if (item == "LanguageEnglish1") p.LanguageChosen(UiLanguage::kEnglish);
    if (item == "LanguageRussian1") p.LanguageChosen(UiLanguage::kRussian);
    // The fixed ports' entries are matched by object name, but the presenter is given the port's
    // name.
    for (const presentation::PortMenu::Fixed& f : presentation::PortMenu::kFixed)
        if (item == f.object) p.PortChosen(std::string(f.name));
}

int Form1::RunMessageLoop(HWND dialogWindow) {
    MSG msg;
    // Stops on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, Shift+Tab and Enter move through and press the controls as
        // in a dialog box, in the windows it owns (the trace) too.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        // GA_ROOT climbs parents but not owners, so an owned window comes out as its own root and
        // is recognised by its owner. Other windows' messages, and those without a window, go the
        // ordinary way.
        if (root && root != dialogWindow && GetWindow(root, GW_OWNER) != dialogWindow)
            root = nullptr;
        // A message used for dialog navigation has been dealt with and must not be dispatched
        // again.
        if (root && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void Form1::OpenTraceWindow() {
    if (!options_.traceWriter) return;
    // Made at the first opening and kept, so opening it again shows the same window.
    if (!traceWindow_) {
        traceWindow_ = std::make_unique<TraceWindow>(
            *options_.traceWriter, hwnd_, dpi_,
            [this](std::string_view context, std::string_view source) {
                return presenter_->Tr(context, source);
            });
    }
    traceWindow_->Show();
}

int Form1::Box(const std::string& text, const std::string& title, UINT flags) {
    const std::wstring wtext = Widen(text);
    const std::wstring wtitle = Widen(title);
    // A caller's function takes the place of the system's box and gets the same flags; its return
    // value is read as MessageBoxW's would be.
    if (options_.messageBox) return options_.messageBox(hwnd_, wtext, wtitle, flags);
    return MessageBoxW(hwnd_, wtext.c_str(), wtitle.c_str(), flags);
}

// ---- presentation::View -----------------------------------------------------------

void Form1::SetText(std::string_view name, const std::string& text) {
    // The form's own name means the window's caption.
    if (name == "Form1") {
        SetWindowTextW(hwnd_, Widen(text).c_str());
        return;
    }
    if (HWND h = ControlWindow(name)) {
        const std::wstring wide = Widen(text);
        const ControlSpec* spec = FindControl(name);
        // An edit control has its own form of line ends, so a memo's text is converted here, and
        // back again in Text().
        SetWindowTextW(h,
                       spec && spec->kind == Kind::kMemo ? ToEditText(wide).c_str() : wide.c_str());
        // A label's width follows its text, so a new text calls for a new layout.
        if (spec && spec->kind == Kind::kLabel) Layout();
        return;
    }
    // A menu item by its command, a submenu by its place in its parent.
    if (const UINT id = MenuId(name)) {
        // The id does not tell which menu holds the item, so each is tried; the others stay as
        // they are.
        for (const auto& [sub, menu] : submenus_) SetMenuText(menu, id, false, text);
        return;
    }
    const presentation::MenuSpec* spec = presentation::FindMenu(name);
    if (!spec || spec->kind != MenuKind::kSubmenu) return;
    HMENU parent = Submenu(spec->parent);
    HMENU sub = Submenu(name);
    for (int i = 0, n = GetMenuItemCount(parent); i < n; ++i) {
        // A submenu has no command id, so its place is found by comparing handles within the
        // parent.
        if (GetSubMenu(parent, i) == sub) SetMenuText(parent, static_cast<UINT>(i), true, text);
    }
    // The menu bar does not redraw by itself when one of its captions changes.
    if (parent == menu_) DrawMenuBar(hwnd_);
}

std::string Form1::Text(std::string_view name) const {
    HWND h = ControlWindow(name);
    return h ? Narrow(FromEditText(WindowText(h))) : std::string();
}

void Form1::SetVisible(std::string_view name, bool visible) {
    // SW_SHOWNA shows the control without activating it, so the focus stays where it is.
    if (HWND h = ControlWindow(name)) ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
}

void Form1::SetEnabled(std::string_view name, bool enabled) {
    if (HWND h = ControlWindow(name)) {
        // The name is looked for among the controls first, then among the menu items; an unknown
        // one changes nothing.
        EnableWindow(h, enabled);
    } else if (const UINT id = MenuId(name)) {
        for (const auto& [sub, menu] : submenus_)
            EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

void Form1::SetChecked(std::string_view name, bool checked) {
    if (const UINT id = MenuId(name)) {
        for (const auto& [sub, menu] : submenus_)
            CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void Form1::SetToolTip(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    // Owner and id must be those given in CreateControls; a control without a tool there has no
    // text to update.
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form1::SetHint(std::string_view name, const std::string& hint) {
    if (HWND h = ControlWindow(name)) SetToolTip(h, Widen(hint));
}

void Form1::SetAccessible(std::string_view name, const std::string& accessibleName,
                          const std::string& description) {
    accessibility_.Set(ControlWindow(name), {Widen(accessibleName), Widen(description)});
}

void Form1::SwitchTimer(Timer t, bool on) {
    const auto i = static_cast<std::size_t>(t);
    if (on) {
        // Switching on a timer that already runs starts its interval afresh, as SetTimer replaces
        // a timer of the same id.
        SetTimer(hwnd_, kTimerIds[i], kTimerIntervals[i], nullptr);
    } else {
        KillTimer(hwnd_, kTimerIds[i]);
    }
    // Kept so that WM_DESTROY knows which timers to stop.
    timerOn_[i] = on;
}

void Form1::SetPortMenu(const std::vector<presentation::PortMenuItem>& fixed,
                        const std::vector<presentation::PortMenuItem>& extras) {
    HMENU ports = PortMenu();
    for (std::size_t i = 0; i < fixed.size() && i < presentation::PortMenu::kFixed.size(); ++i)
        CheckMenuItem(ports, MenuId(presentation::PortMenu::kFixed[i].object),
                      MF_BYCOMMAND | (fixed[i].checked ? MF_CHECKED : MF_UNCHECKED));
    // The fixed entries come first, so whatever follows them is left from the last call. With 4
    // fixed entries, a separator and 2 extras, position 4 is deleted three times, as the rest move
    // up.
    while (GetMenuItemCount(ports) > static_cast<int>(fixed.size()))
        DeleteMenu(ports, static_cast<UINT>(fixed.size()), MF_BYPOSITION);
    portExtras_.clear();
    AppendMenuW(ports, MF_SEPARATOR, 0, nullptr);
    // The commands have room for so many; "Demo", the last, is always kept.
    const std::size_t room = IDM_PortExtraLast - IDM_PortExtra0 + 1;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        // With room for 3 and 5 extras, the first two are added, the third and fourth skipped, and
        // the fifth, being the last, takes the remaining place.
        if (portExtras_.size() + 1 == room && i + 1 < extras.size()) continue;
        const presentation::PortMenuItem& item = extras[i];
        // The id uses the list's size before the name is added, so command and index agree for
        // OnCommand.
        AppendMenuW(ports, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED),
                    IDM_PortExtra0 + portExtras_.size(), Widen(item.caption).c_str());
        portExtras_.push_back(item.name);
    }
}

void Form1::SetStatusLine(const presentation::StatusLine& status) {
    HWND line = ControlWindow("LinkStatus1");
    SetWindowTextW(line, Widen(status.line).c_str());
    // The whole of it as the tool tip, where the line ends in an ellipsis,
    // and for a screen reader.
    const std::wstring full = Widen(status.full);
    SetToolTip(line, full);
    // Starts from the texts already held, so the accessible name survives and just the description
    // changes.
    Accessibility::Texts texts = accessibility_.Of(line);
    texts.description = full;
    accessibility_.Set(line, texts);
}

bool Form1::Confirm(const std::string& title, const std::string& text) {
    // "No" is the default button, so a hasty Enter does not confirm.
    return Box(text, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Form1::ShowMessage(presentation::MessageKind kind, const std::string& title,
                        const std::string& text) {
    Box(text, title, MB_OK | IconOf(kind));
}

void Form1::FocusAtStart(std::string_view name) {
    HWND h = ControlWindow(name);
    if (!h) return;
    SetFocus(h);
    // An empty selection at 0 puts the caret at the start; scrolling to the caret must come after
    // it.
    SendMessageW(h, EM_SETSEL, 0, 0);
    SendMessageW(h, EM_SCROLLCARET, 0, 0);
}

void Form1::RepaintNow(std::string_view name) {
    // Paints before returning, so a change shows even while the calling handler goes on working.
    RedrawWindow(ControlWindow(name), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void Form1::OpenWebPage(const std::string& address) {
    if (options_.open) {
        options_.open(hwnd_, Widen(address));
        return;
    }
    // The shell's default action, the window as owner; the result is not examined.
    ShellExecuteW(hwnd_, nullptr, Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Posted, not sent, so the caller returns to the message loop before the window and its port are
// closed.
void Form1::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

// ---- presentation::ReadingsView ----------------------------------------------

void Form1::AddReadingsItems() {
    // First in Tools, a separator below them, as the Qt window has them.
    HMENU tools = Submenu("Tools1");
    UINT at = 0;
    // The counter keeps the list's order ahead of the existing entries: two names take positions 0
    // and 1, and the separator goes to 2. The captions are left blank; SetText can fill them by
    // each name's id.
    for (std::string_view name : presentation::ReadingsPresenter::MenuItems())
        InsertMenuW(tools, at++, MF_BYPOSITION | MF_STRING, MenuId(name), L"");
    InsertMenuW(tools, at, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

std::optional<presentation::SaveAnswer> Form1::AskSavePath(
    const presentation::SaveQuestion& question) {
    return options_.askSave ? options_.askSave(hwnd_, question) : AskSaveFile(hwnd_, question);
}

std::optional<std::string> Form1::Print(const ReportLayout& layout, const std::string& docName) {
    HDC dc = options_.askPrinter ? options_.askPrinter(hwnd_) : AskPrinter(hwnd_);
    // No printer chosen: nullopt tells a cancelled dialog from a print attempt, which returns
    // PrintReportGdi's string.
    if (!dc) return std::nullopt;
    std::string error = PrintReportGdi(dc, layout, Widen(docName));
    // The context is this function's to delete, whether it came from the caller's function or the
    // system's dialog.
    DeleteDC(dc);
    return error;
}

void Form1::ShowHistory(HistoryStore& store) {
    // The window is bound to the store and language of the first call; later calls show the same
    // window and do not look at their argument.
    if (!historyWindow_) {
        historyWindow_ = std::make_unique<HistoryWindow>(store, hwnd_, dpi_, presenter_->Language(),
                                                         options_.askSave);
    }
    historyWindow_->Show();
}

}  // namespace vpdiag::win32
