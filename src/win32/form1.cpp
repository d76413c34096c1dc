#include "win32/form1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "faults/catalogue.h"
#include "kline/port_file.h"
#include "port/port_name.h"
#include "version/version.h"
#include "win32/control_ids.h"
#include "win32/error_box.h"

#include "win32/status_line.h"
#include "win32/text.h"

namespace vpdiag::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VpdiagForm1";
constexpr UINT kStatusMessage = WM_APP + 2;
constexpr UINT_PTR kTimerIds[] = {1, 2};        // timer1, Timer2
constexpr UINT kTimerIntervals[] = {1000, 50};  // ms
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX;
constexpr DWORD kExStyle = 0;

// The texts the dialogue writes, as it writes them: the translations' sources.
constexpr char kCheckingSource[] = "Проверка Ошибок";
constexpr char kHintPrefixSource[] = "Сетчик ошибок ";

// Per-monitor DPI, where the system has it (Windows 10 1607 on); older
// systems get the system's one DPI.
struct DpiApi {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

    DpiApi() {
        if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
            getDpiForWindow = reinterpret_cast<decltype(getDpiForWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
            adjustWindowRectExForDpi = reinterpret_cast<decltype(adjustWindowRectExForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
        }
    }
};

const DpiApi& DpiFunctions() {
    static const DpiApi api;
    return api;
}

UINT DpiOf(HWND hwnd) {
    if (DpiFunctions().getDpiForWindow) {
        if (UINT dpi = DpiFunctions().getDpiForWindow(hwnd)) return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void SetMenuText(HMENU menu, UINT item, bool byPosition, const std::string& text) {
    std::wstring wide = Widen(text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = wide.data();
    SetMenuItemInfoW(menu, item, byPosition, &info);
}

std::string MenuCaption(std::string text) {
    // An ampersand in a device's name is shown, not taken as a mnemonic.
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 2))
        text.insert(at, 1, '&');
    return text;
}

bool IsWebAddress(const std::string& address) {
    // The address comes from a settings file: only a web page is opened,
    // never a program or a document.
    for (const char* scheme : {"http://", "https://"}) {
        const std::string_view s(scheme);
        if (address.size() > s.size() && address.compare(0, s.size(), s) == 0)
            return address[s.size()] != '/';
    }
    return false;
}

std::wstring DefaultSettingsFile() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return std::wstring(folder) + L"\\vpdiag\\vpdiag.ini";
}

// The code whose entry `text` is, in any of the catalogues.
std::optional<std::uint8_t> FaultEntryCode(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (CatalogueLanguage lang : {CatalogueLanguage::kAsSpecified, CatalogueLanguage::kEnglish,
                                   CatalogueLanguage::kRussian}) {
        for (int code = 0x50; code <= 0x5E; ++code) {
            if (FaultCatalogueText(static_cast<std::uint8_t>(code), lang) == text)
                return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The session's options with the window's status refresh, and its observer
// passing each event on to `fanOut`: first `own`, then the caller's.
Session::Options ForWindow(Session::Options options, std::function<void()> onStatus,
                           ObserverFanOut& fanOut, DialogueObserver& own) {
    options.onStatusChanged = std::move(onStatus);
    fanOut.Add(&own);
    fanOut.Add(options.observer);
    options.observer = &fanOut;
    return options;
}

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
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

// ---- Construction -----------------------------------------------------------

Form1::Form1(Options options)
    : options_(std::move(options)),
      display_(*this),
      session_(display_, options_.clock ? *options_.clock : SystemClock(), options_.factory,
               ForWindow(
                   options_.session, [this] { PostStatusRefresh(); }, observers_, held_)) {
    if (options_.settingsFile.empty()) options_.settingsFile = DefaultSettingsFile();
    RegisterWindowClass(&Form1::Procedure);
    hwnd_ = CreateWindowExW(kExStyle, kWindowClass, Widen(kWindowCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw std::runtime_error("CreateWindowExW failed");
    dpi_ = DpiOf(hwnd_);
    MakeFonts();
    CreateControls();
    BuildMenu();

    // The client area of the layout at this monitor's density, centred on
    // the desktop.
    const RECT bounds = WindowBoundsFor(kClientWidth, kClientHeight);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const RECT& work = monitor.rcWork;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();

    language_ = LanguageFromSetting(Setting(L"ui", L"language", ""));
    SetLanguage(language_);
    session_.SetCatalogueLanguage(CatalogueFor(language_));
    RebuildPortMenu();
    Retranslate();

    display_.Attach(hwnd_);
    built_ = true;
    RefreshStatus();
    FormCreate();
}

Form1::~Form1() {
    if (hwnd_) DestroyWindow(hwnd_);
    // The port's thread reaches the display: stop it while the window's
    // parts still exist.
    try {
        session_.ClosePort();
    } catch (const std::exception&) {
        // The window is going away; there is nobody left to tell.
    }
    FreeFonts();
    if (logo_) DeleteObject(logo_);
}

void Form1::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
}

HWND Form1::ControlWindow(std::string_view name) const {
    const auto specs = Controls();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].name == name) return controls_[i];
    return nullptr;
}

HWND Form1::ControlWindow(Control c) const {
    const ControlSpec* spec = FindControl(c);
    return spec ? ControlWindow(spec->name) : nullptr;
}

void Form1::MakeFonts() {
    FreeFonts();
    // The TrueType form of MS Sans Serif: it holds Cyrillic on every
    // Windows and scales to any density, where the bitmap face has Cyrillic
    // only on a Russian system and 96 DPI sizes only.
    const auto make = [this](int points, bool bold) {
        return CreateFontW(-MulDiv(points, static_cast<int>(dpi_), 72), 0, 0, 0,
                           bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
    };
    regular8_ = make(8, false);
    bold8_ = make(8, true);
    bold10_ = make(10, true);
}

void Form1::FreeFonts() {
    for (HFONT* f : {&regular8_, &bold8_, &bold10_}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

HFONT Form1::FontOf(const Font& f) const {
    if (f.points >= 10) return bold10_;
    return f.bold ? bold8_ : regular8_;
}

void Form1::CreateControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    logo_ = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_logo), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);

    // Created in the table's order, each at the bottom of the z-order: the
    // keyboard focus follows that order, and the group boxes, created last,
    // lie below the controls they frame.
    for (const ControlSpec& spec : Controls()) {
        const wchar_t* cls = L"STATIC";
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
                style |= SS_OWNERDRAW | SS_NOTIFY;
                break;
            case Kind::kMemo:
                cls = L"EDIT";
                style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
                if (spec.name == "Memo2") style |= WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            case Kind::kLine:
                style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY;
                break;
        }
        if (spec.visible) style |= WS_VISIBLE;
        if (!spec.enabled) style |= WS_DISABLED;
        HWND h = CreateWindowExW(ex, cls, Widen(spec.caption).c_str(), style, 0, 0, 0, 0, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance,
                                 nullptr);
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(spec.font)), FALSE);
        controls_.push_back(h);

        // The fault buttons' hints and the status line's whole text show as
        // tool tips.
        if ((spec.id >= IDC_t50 && spec.id <= IDC_t5e) || spec.name == "LinkStatus1") {
            TTTOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = hwnd_;
            tool.uId = reinterpret_cast<UINT_PTR>(h);
            tool.lpszText = const_cast<wchar_t*>(L"");
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    SendMessageW(ControlWindow("Memo2"), EM_SETLIMITTEXT, 0, 0);
}

void Form1::BuildMenu() {
    menu_ = CreateMenu();
    AppendMenuW(menu_, MF_STRING, IDM_Exit1, L"Выход");

    portMenu_ = CreatePopupMenu();
    AppendMenuW(portMenu_, MF_STRING, IDM_Com11, L"Com1");
    AppendMenuW(portMenu_, MF_STRING, IDM_Com21, L"Com2");
    AppendMenuW(portMenu_, MF_STRING, IDM_com31, L"Com3");
    AppendMenuW(portMenu_, MF_STRING, IDM_Com41, L"Com4");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(portMenu_), L"Настройки");

    helpMenu_ = CreatePopupMenu();
    AppendMenuW(helpMenu_, MF_STRING, IDM_About1, L"Подключение");
    AppendMenuW(helpMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(helpMenu_, MF_STRING, IDM_Zelvansoftware1, L"Zelvan software");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(helpMenu_), L"Помощь");

    // Ours, after the specified menus.
    toolsMenu_ = CreatePopupMenu();
    AppendMenuW(toolsMenu_, MF_STRING | (options_.traceWriter ? 0 : MF_GRAYED), IDM_Trace1,
                L"Protocol trace…");
    languageMenu_ = CreatePopupMenu();
    AppendMenuW(languageMenu_, MF_STRING, IDM_LanguageAsSpecified1, L"As specified");
    AppendMenuW(languageMenu_, MF_STRING, IDM_LanguageEnglish1, L"English");
    AppendMenuW(languageMenu_, MF_STRING, IDM_LanguageRussian1, L"Русский");
    AppendMenuW(toolsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(languageMenu_), L"Language");
    AppendMenuW(toolsMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(toolsMenu_, MF_STRING, IDM_AboutVpdiag1, L"About vpdiag…");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(toolsMenu_), L"Tools");
    SetMenu(hwnd_, menu_);
}

int Form1::ClientHeight96() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    return MulDiv(rc.bottom - rc.top, 96, static_cast<int>(dpi_));
}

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
        rc.left -= origin.x - window.left;
        rc.top -= origin.y - window.top;
        rc.right += window.right - (origin.x + client.right);
        rc.bottom += window.bottom - (origin.y + client.bottom);
        return rc;
    }
    if (DpiFunctions().adjustWindowRectExForDpi) {
        DpiFunctions().adjustWindowRectExForDpi(&rc, kStyle, TRUE, kExStyle, dpi_);
    } else {
        AdjustWindowRectEx(&rc, kStyle, TRUE, kExStyle);
    }
    return rc;
}

void Form1::Layout() {
    const auto specs = Controls();
    const ControlSpec* memo2 = FindControl("Memo2");
    const int memo2Height = std::max(0, ClientHeight96() - kMemo2HeightOffset);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        Rect r = WindowRect(specs[i]);
        if (&specs[i] == memo2) r.height = memo2Height;
        // Ours keeps to the free band below Memo2 as the window grows.
        if (specs[i].name == "LinkStatus1") r.top = memo2->top + memo2Height + kStatusLineGap;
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

void Form1::Retranslate() {
    SetWindowTextW(hwnd_, Widen(Tr("Form1", kWindowCaption)).c_str());
    if (traceWindow_) traceWindow_->Retranslate();
    const auto specs = Controls();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].caption.empty()) continue;
        SetWindowTextW(controls_[i], Widen(Tr("Form1", specs[i].caption)).c_str());
    }
    SetMenuText(menu_, 0, true, Tr("Form1", "Выход"));
    SetMenuText(menu_, 1, true, Tr("Form1", "Настройки"));
    SetMenuText(menu_, 2, true, Tr("Form1", "Помощь"));
    SetMenuText(menu_, 3, true, Tr("Form1", "Tools"));
    SetMenuText(helpMenu_, IDM_About1, false, Tr("Form1", "Подключение"));
    SetMenuText(toolsMenu_, IDM_Trace1, false, Tr("vpdiag::Form1", "Protocol trace…"));
    SetMenuText(toolsMenu_, 1, true, Tr("Form1", "Language"));
    SetMenuText(toolsMenu_, IDM_AboutVpdiag1, false, Tr("Form1", "About vpdiag…"));
    SetMenuText(languageMenu_, IDM_LanguageAsSpecified1, false, Tr("Form1", "As specified"));
    CheckMenuRadioItem(languageMenu_, IDM_LanguageAsSpecified1, IDM_LanguageRussian1,
                       language_ == UiLanguage::kEnglish   ? IDM_LanguageEnglish1
                       : language_ == UiLanguage::kRussian ? IDM_LanguageRussian1
                                                           : IDM_LanguageAsSpecified1,
                       MF_BYCOMMAND);
    DrawMenuBar(hwnd_);
    Layout();

    // What the dialogue put up, again in the new language: "Проверка Ошибок"
    // or a fault entry in Memo2, unless the user has typed in it since, and
    // the fault buttons' hints.
    HWND memo2 = ControlWindow("Memo2");
    if (built_ && WindowText(memo2) == memo2Shown_) {
        if (auto code = FaultEntryCode(memo2Source_)) {
            ShowMemo2(FaultCatalogueText(*code, CatalogueFor(language_)));
        } else {
            ShowMemo2(memo2Source_);
        }
    }
    for (std::size_t i = 0; i < hintSource_.size(); ++i) {
        if (!hintSource_[i].empty())
            ShowHint(static_cast<Control>(static_cast<int>(Control::t50) + static_cast<int>(i)),
                     hintSource_[i]);
    }
    if (built_) RefreshStatus();
}

// ---- Message handling ---------------------------------------------------------

LRESULT CALLBACK Form1::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || !self->hwnd_) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT Form1::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case Win32Display::kDrainMessage:
            display_.Drain();
            return 0;
        case kStatusMessage:
            statusRefreshPosted_ = false;
            RefreshStatus();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wp), HIWORD(wp));
            return 0;
        case WM_TIMER:
            if (wp == kTimerIds[0]) {
                timer1Timer();
            } else if (wp == kTimerIds[1]) {
                Timer2Timer();
            }
            return 0;
        case WM_SIZE:
            if (built_) FormResize();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            const RECT lo = WindowBoundsFor(kClientWidth, kMinClientHeight);
            const RECT hi = WindowBoundsFor(kClientWidth, kMaxClientHeight);
            info->ptMinTrackSize = {lo.right - lo.left, lo.bottom - lo.top};
            info->ptMaxTrackSize = {hi.right - hi.left, hi.bottom - hi.top};
            return 0;
        }
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wp);
            MakeFonts();
            const auto specs = Controls();
            for (std::size_t i = 0; i < specs.size(); ++i)
                SendMessageW(controls_[i], WM_SETFONT,
                             reinterpret_cast<WPARAM>(FontOf(specs[i].font)), TRUE);
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // The suggestion scales the whole window; the layout's width is
            // fixed and its height bounded in 96-DPI units, whatever the
            // frame makes of the difference.
            const RECT fit = WindowBoundsFor(
                kClientWidth, std::clamp(ClientHeight96(), kMinClientHeight, kMaxClientHeight));
            SetWindowPos(hwnd_, nullptr, 0, 0, fit.right - fit.left, fit.bottom - fit.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            return 0;
        }
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wp) == portMenu_) Run([this] { RebuildPortMenu(); });
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto* spec = FindControl(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
            auto* dc = reinterpret_cast<HDC>(wp);
            const int color =
                spec && spec->kind == Kind::kField ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE;
            SetBkColor(dc, GetSysColor(color));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(color));
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (item->CtlID != IDC_Image1) break;
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            if (logo_) {
                // The logo from the box's top-left corner, at its own size
                // in 96-DPI units.
                BITMAP bm{};
                GetObjectW(logo_, sizeof bm, &bm);
                HDC mem = CreateCompatibleDC(item->hDC);
                HGDIOBJ old = SelectObject(mem, logo_);
                SetStretchBltMode(item->hDC, HALFTONE);
                StretchBlt(item->hDC, 0, 0, Scale(bm.bmWidth), Scale(bm.bmHeight), mem, 0, 0,
                           bm.bmWidth, bm.bmHeight, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
            }
            return TRUE;
        }
        case WM_SETCURSOR: {
            const auto* spec = FindControl(GetDlgCtrlID(reinterpret_cast<HWND>(wp)));
            if (spec && spec->id >= IDC_t50 && spec->id <= IDC_t5e) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_LBUTTONUP: {
            // The group box lets clicks through to the window: one on its
            // frame or free space, not on a child, is the group box's.
            const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            if (ChildWindowFromPointEx(hwnd_, at, CWP_SKIPINVISIBLE) == ControlWindow("GroupBox2"))
                GroupBox2Click();
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Destroying the window closes the port; then the program ends.
            for (int i = 0; i < 2; ++i) {
                if (timerOn_[i]) KillTimer(hwnd_, kTimerIds[i]);
                timerOn_[i] = false;
            }
            try {
                session_.ClosePort();
            } catch (const std::exception&) {
                // Closing anyway; nobody is left to tell.
            }
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Form1::OnCommand(int id, int code) {
    if (id >= IDC_t50 && id <= IDC_t5e) {
        if (code == BN_CLICKED) FaultButtonClick(static_cast<std::uint8_t>(0x50 + id - IDC_t50));
        return;
    }
    if (id >= IDM_PortExtra0 && id <= IDM_PortExtraLast) {
        const std::size_t i = static_cast<std::size_t>(id - IDM_PortExtra0);
        if (i < portExtras_.size()) {
            const std::string name = portExtras_[i].name;
            Run([this, &name] { ChoosePort(name); });
        }
        return;
    }
    switch (id) {
        case IDC_Button3:
            if (code == BN_CLICKED) Button3Click();
            break;
        case IDC_Button4:
            if (code == BN_CLICKED) Button4Click();
            break;
        case IDC_Button1:
            if (code == BN_CLICKED) Button1Click();
            break;
        case IDC_Image1:
            if (code == STN_CLICKED) Image1Click();
            break;
        case IDM_Exit1:
            Exit1Click();
            break;
        case IDM_Com11:
            Run([this] { ChoosePort("Com1"); });
            break;
        case IDM_Com21:
            Run([this] { ChoosePort("Com2"); });
            break;
        case IDM_com31:
            Run([this] { ChoosePort("Com3"); });
            break;
        case IDM_Com41:
            Run([this] { ChoosePort("Com4"); });
            break;
        case IDM_About1:
            About1Click();
            break;
        case IDM_Zelvansoftware1:
            Zelvansoftware1Click();
            break;
        case IDM_Trace1:
            Trace1Click();
            break;
        case IDM_LanguageAsSpecified1:
            ChooseLanguage(UiLanguage::kAsSpecified);
            break;
        case IDM_LanguageEnglish1:
            ChooseLanguage(UiLanguage::kEnglish);
            break;
        case IDM_LanguageRussian1:
            ChooseLanguage(UiLanguage::kRussian);
            break;
        case IDM_AboutVpdiag1:
            AboutVpdiag1Click();
            break;
        default:
            break;
    }
}

int Form1::RunMessageLoop(HWND dialogWindow) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, Shift+Tab and Enter move through and press the controls as
        // in a dialog box.
        // So do they in the windows it owns (the trace).
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && root != dialogWindow && GetWindow(root, GW_OWNER) != dialogWindow)
            root = nullptr;
        if (root && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// ---- Handlers -----------------------------------------------------------------

template <class Handler>
void Form1::Run(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
}

int Form1::Box(const std::string& text, const std::string& title, UINT flags) {
    const std::wstring wtext = Widen(text);
    const std::wstring wtitle = Widen(title);
    if (options_.messageBox) return options_.messageBox(hwnd_, wtext, wtitle, flags);
    return MessageBoxW(hwnd_, wtext.c_str(), wtitle.c_str(), flags);
}

void Form1::ShowErrorBox(const std::string& what) {
    Box(ErrorBoxText(TranslatedError(what)), ProgramTitle(), MB_OK | MB_ICONSTOP);
}

void Form1::FormCreate() {
    Run([this] { session_.Create(); });
}

void Form1::FormResize() {
    Run([this] { Layout(); });
}

void Form1::Exit1Click() {
    Run([this] { PostMessageW(hwnd_, WM_CLOSE, 0, 0); });
}

void Form1::About1Click() {
    Run([this] {
        // The letter before "-line" is the Cyrillic capital Ka (U+041A).
        Box(Tr("vpdiag::Form1", "Контакт 6 масса, Контакт 7 +12 вольт, Контакт 9 К-line"),
            Tr("vpdiag::Form1", "Подключение к насосу"), MB_OK | MB_ICONINFORMATION);
    });
}

void Form1::Zelvansoftware1Click() {
    Run([this] { OpenMakerPage(); });
}

void Form1::Image1Click() {
    Run([this] { OpenMakerPage(); });
}

void Form1::OpenMakerPage() {
    const std::string address = Setting(L"maker", L"webAddress", kDefaultWebAddress);
    if (!IsWebAddress(address)) return;
    if (options_.open) {
        options_.open(hwnd_, Widen(address));
        return;
    }
    // The shell's default action, the window as owner; the result is not examined.
    ShellExecuteW(hwnd_, nullptr, Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Form1::GroupBox2Click() {
    Run([this] {
        RedrawWindow(ControlWindow("t57"), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    });
}

void Form1::Button3Click() {
    Run([this] { session_.StartCommunication(); });
}

void Form1::Button4Click() {
    Run([this] { session_.CheckForErrors(); });
}

void Form1::Button1Click() {
    Run([this] {
        const int answer = Box(Tr("vpdiag::Form1", "Стереть ошибки в памяти блока управления?"),
                               ProgramTitle(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer == IDYES) session_.ClearErrors();
    });
}

void Form1::timer1Timer() {
    Run([this] { session_.WatchdogTick(); });
}

void Form1::Timer2Timer() {
    Run([this] { session_.FaultDisplayTick(); });
}

void Form1::FaultButtonClick(std::uint8_t code) {
    Run([this, code] {
        session_.ShowFault(code);
        // The mechanic reads the entry from its first line on.
        HWND memo2 = ControlWindow("Memo2");
        SetFocus(memo2);
        SendMessageW(memo2, EM_SETSEL, 0, 0);
        SendMessageW(memo2, EM_SCROLLCARET, 0, 0);
    });
}

void Form1::ChoosePort(const std::string& name) {
    TickPortItem(name);
    display_.SetText(Control::memo, name);
    // The port file's one writer: whole or not at all.
    vpdiag::WritePortFile(name);
    session_.ReopenPort();
}

void Form1::ChooseLanguage(UiLanguage lang) {
    Run([this, lang] {
        language_ = lang;
        SetLanguage(lang);
        session_.SetCatalogueLanguage(CatalogueFor(lang));
        StoreSetting(L"ui", L"language", LanguageCode(lang));
        Retranslate();
    });
}

void Form1::AboutVpdiag1Click() {
    Run([this] {
        std::string text =
            Tr("vpdiag::Form1",
               "vpdiag %1\n"
               "K-line diagnostic tester for VR/VP distributor pump control units.\n\n"
               "Free software under the GNU General Public License, version 3 or "
               "later (GPL-3.0-or-later). It comes with no warranty.\n\n"
               "%2");
        const std::pair<const char*, std::string> args[] = {
            {"%1", Version()}, {"%2", Setting(L"maker", L"webAddress", kDefaultWebAddress)}};
        for (const auto& [mark, value] : args) {
            if (const std::size_t at = text.find(mark); at != std::string::npos)
                text.replace(at, 2, value);
        }
        Box(text, Tr("vpdiag::Form1", "About vpdiag"), MB_OK | MB_ICONINFORMATION);
    });
}

void Form1::Trace1Click() {
    Run([this] {
        if (!options_.traceWriter) return;
        if (!traceWindow_)
            traceWindow_ = std::make_unique<TraceWindow>(*options_.traceWriter, hwnd_, dpi_);
        traceWindow_->Show();
    });
}

// ---- The port menu -------------------------------------------------------------

bool Form1::MenuCarriesPort(const std::string& name) const {
    for (const char* item : {"Com1", "Com2", "Com3", "Com4"})
        if (name == item) return true;
    return std::any_of(portExtras_.begin(), portExtras_.end(),
                       [&name](const PortChoice& p) { return p.name == name; });
}

void Form1::TickPortItem(const std::string& name) {
    tickedPort_ = name;
    const std::pair<UINT, const char*> items[] = {
        {IDM_Com11, "Com1"}, {IDM_Com21, "Com2"}, {IDM_com31, "Com3"}, {IDM_Com41, "Com4"}};
    for (const auto& [id, caption] : items)
        CheckMenuItem(portMenu_, id, MF_BYCOMMAND | (name == caption ? MF_CHECKED : MF_UNCHECKED));
    for (std::size_t i = 0; i < portExtras_.size(); ++i)
        CheckMenuItem(portMenu_, static_cast<UINT>(IDM_PortExtra0 + i),
                      MF_BYCOMMAND | (portExtras_[i].name == name ? MF_CHECKED : MF_UNCHECKED));
}

void Form1::RebuildPortMenu() {
    while (GetMenuItemCount(portMenu_) > 4) DeleteMenu(portMenu_, 4, MF_BYPOSITION);
    portExtras_.clear();
    if (options_.listPorts) portExtras_ = options_.listPorts();
    const std::size_t room = IDM_PortExtraLast - IDM_PortExtra0;  // one kept for "Demo"
    if (portExtras_.size() > room) portExtras_.resize(room);
    portExtras_.push_back({kDemoPortName, kDemoPortName});

    AppendMenuW(portMenu_, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < portExtras_.size(); ++i) {
        const PortChoice& p = portExtras_[i];
        AppendMenuW(portMenu_, MF_STRING | (p.name == tickedPort_ ? MF_CHECKED : MF_UNCHECKED),
                    IDM_PortExtra0 + i, Widen(MenuCaption(p.caption)).c_str());
    }
}

// ---- The status line -------------------------------------------------------------

void Form1::PostStatusRefresh() {
    // Any thread; one refresh for any number of changes in between.
    if (statusRefreshPosted_.exchange(true)) return;
    if (!hwnd_ || !PostMessageW(hwnd_, kStatusMessage, 0, 0)) statusRefreshPosted_ = false;
}

void Form1::RefreshStatus() {
    const std::wstring text = Widen(StatusText(session_.Status(), held_.Codes()));
    HWND line = ControlWindow("LinkStatus1");
    SetWindowTextW(line, text.c_str());
    // The whole of it as the tool tip, where the line ends in an ellipsis.
    SetHintText(line, text);
}

// ---- Settings ----------------------------------------------------------------------

std::string Form1::Setting(const wchar_t* section, const wchar_t* key,
                           const std::string& fallback) const {
    if (options_.settingsFile.empty()) return fallback;
    wchar_t buffer[1024] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, L"\x1f", buffer, 1024,
                                             options_.settingsFile.c_str());
    const std::wstring value(buffer, n);
    return value == L"\x1f" ? fallback : Narrow(value);
}

void Form1::StoreSetting(const wchar_t* section, const wchar_t* key,
                         const std::string& value) const {
    if (options_.settingsFile.empty()) return;
    const std::wstring& file = options_.settingsFile;
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) CreateDirectoryW(file.substr(0, slash).c_str(), nullptr);
    WritePrivateProfileStringW(section, key, Widen(value).c_str(), file.c_str());
}

// ---- The dialogue's changes ------------------------------------------------------------

void Form1::ApplyText(Control c, const std::string& text) {
    if (c == Control::Memo2) {
        ShowMemo2(text);
        return;
    }
    HWND h = ControlWindow(c);
    if (!h) return;
    const std::wstring wide = Widen(text);
    SetWindowTextW(h, c == Control::memo ? ToEditText(wide).c_str() : wide.c_str());
}

void Form1::ShowMemo2(const std::string& source) {
    memo2Source_ = source;
    const std::string text = source == kCheckingSource ? Tr("vpdiag", kCheckingSource) : source;
    HWND memo2 = ControlWindow("Memo2");
    SetWindowTextW(memo2, ToEditText(Widen(text)).c_str());
    // As the control reads it back, to tell later whether the user has typed in it.
    memo2Shown_ = WindowText(memo2);
}

void Form1::ApplyVisible(Control c, bool visible) {
    if (HWND h = ControlWindow(c)) ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
}

void Form1::ApplyEnabled(Control c, bool enabled) {
    if (HWND h = ControlWindow(c)) EnableWindow(h, enabled);
}

void Form1::ApplyHint(Control c, const std::string& text) { ShowHint(c, text); }

void Form1::ShowHint(Control c, const std::string& source) {
    const int i = static_cast<int>(c) - static_cast<int>(Control::t50);
    if (i >= 0 && i < static_cast<int>(hintSource_.size()))
        hintSource_[static_cast<std::size_t>(i)] = source;
    const std::string_view prefix(kHintPrefixSource);
    const std::string text = source.compare(0, prefix.size(), prefix) == 0
                                 ? Tr("vpdiag", kHintPrefixSource) + source.substr(prefix.size())
                                 : source;
    if (HWND h = ControlWindow(c)) SetHintText(h, Widen(text));
}

void Form1::SetHintText(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form1::ApplyTimer(Timer t, bool on) {
    const auto i = static_cast<std::size_t>(t);
    if (on && !timerOn_[i]) {
        // Switched on while off: afresh, with a full interval. While it
        // runs, nothing changes: the watchdog relies on it ticking on.
        SetTimer(hwnd_, kTimerIds[i], kTimerIntervals[i], nullptr);
        timerOn_[i] = true;
    } else if (!on && timerOn_[i]) {
        KillTimer(hwnd_, kTimerIds[i]);
        timerOn_[i] = false;
    }
}

void Form1::ApplyTickPort(const std::string& name) {
    // A name that no item carries leaves every tick as it was.
    if (MenuCarriesPort(name)) TickPortItem(name);
}

void Form1::ApplyError(const std::string& text) { ShowErrorBox(text); }

}  // namespace vpdiag::win32
