/*
 * Shows the protocol trace live in a read-only edit control. While the window is shown, a listener
 * on the writer's thread puts new lines into queue_ and posts kDrainMessage; on the window's
 * thread Drain takes them out, log_ works out what to append and what to drop, and Show(update)
 * applies that to the control. Show() attaches the listener and Hide() detaches it, so a hidden
 * window collects nothing. The window and its controls live on between showings, and the text is
 * cleared at the next Show().
 */
#include "win32/trace_window.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "trace/writer.h"
#include "win32/control_ids.h"
#include "win32/text.h"

namespace vpdiag::win32 {

namespace {

constexpr wchar_t kClass[] = L"VpdiagTraceWindow";
constexpr UINT kDrainMessage = WM_APP + 1;
// Layout, in 96-DPI pixels.
constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kMargin = 8;
constexpr int kRowHeight = 25;
constexpr int kButtonWidth = 90;
constexpr int kGap = 6;
constexpr int kFollowWidth = 160;

// The static's initialiser runs once per process, so a second TraceWindow does not register the
// class again.
void RegisterClassOnce(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Windows takes a system colour here as its index plus one, because 0 means no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

TraceWindow::TraceWindow(trace::Writer& writer, HWND owner, UINT dpi, presentation::Translate tr)
    : writer_(writer), dpi_(dpi), tr_(std::move(tr)) {
    RegisterClassOnce(&TraceWindow::Procedure);
    // `this` travels with the creation and comes back in WM_NCCREATE, where Procedure ties it to
    // the window. Without WS_VISIBLE the window stays hidden until Show().
    hwnd_ = CreateWindowExW(0, kClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            Scale(kWidth), Scale(kHeight), owner, nullptr,
                            GetModuleHandleW(nullptr), this);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Controls start with no size and no text; Retranslate and Layout supply both below. For a
    // child window the menu argument carries the control ID.
    const auto make = [&](const wchar_t* cls, DWORD style, int id) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
    };
    view_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL |
                                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 0, 0, hwnd_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TraceView)), instance,
                            nullptr);
    // 0 lifts the default text limit to the largest the control allows, as a trace soon grows
    // long.
    SendMessageW(view_, EM_SETLIMITTEXT, 0, 0);
    follow_ = make(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, IDC_TraceFollow);
    SendMessageW(follow_, BM_SETCHECK, BST_CHECKED, 0);
    pause_ = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDC_TracePause);
    save_ = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDC_TraceSave);
    copy_ = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDC_TraceCopy);
    close_ = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDC_TraceClose);

    MakeFonts();
    Retranslate();
    Layout();
    // Receive posts to this copy from the writer's thread. It is set before a listener can exist,
    // whereas hwnd_ is cleared on the window's thread when the window is destroyed.
    target_ = hwnd_;
}

void TraceWindow::MakeFonts() {
    if (font_) DeleteObject(font_);
    if (fixedFont_) DeleteObject(fixedFont_);
    // A negative height asks for the character height without internal leading. 8 points give 11
    // pixels at 96 DPI and 16 at 144, so the fonts have to be made again when dpi_ changes.
    font_ = CreateFontW(-MulDiv(8, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
    // The columns of the trace line up in a fixed-pitch face.
    fixedFont_ = CreateFontW(-MulDiv(9, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    for (HWND h : {follow_, pause_, save_, copy_, close_})
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageW(view_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), TRUE);
}

TraceWindow::~TraceWindow() {
    // No call comes from the writer once this returns.
    if (listener_) writer_.RemoveListener(listener_);
    // Destroyed before the fonts, which its controls still use. If the window has already gone,
    // WM_NCDESTROY has set hwnd_ to null and this is skipped.
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
    if (fixedFont_) DeleteObject(fixedFont_);
}

void TraceWindow::Show() {
    // A window already on screen is only brought to the front; running this part again would add a
    // second listener and lose the text.
    if (!Visible()) {
        // A fresh view, as a newly opened window would be, and the lines
        // from now on.
        SetWindowTextW(view_, L"");
        // Cleared together with the view: the log's dropOldest counts lines from the top of the
        // view, so both must start empty.
        log_.Clear();
        Retranslate();
        // Has to come before AddListener, or it would throw away lines that have just arrived.
        queue_.Take();  // what came before it was last hidden
        listener_ =
            writer_.AddListener([this](const std::vector<trace::Line>& lines) { Receive(lines); });
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    }
    SetForegroundWindow(hwnd_);
}

void TraceWindow::Hide() {
    ShowWindow(hwnd_, SW_HIDE);
    if (listener_) writer_.RemoveListener(listener_);
    // 0 stands for "no listener", so the destructor does not remove it a second time.
    listener_ = 0;
}

std::wstring TraceWindow::Text() const {
    const int n = GetWindowTextLengthW(view_);
    // One more character than the length, for the nul that GetWindowTextW writes. The resize then
    // cuts the string to the count actually copied, which leaves the nul out.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(view_, text.data(), n + 1)));
    return FromEditText(text);
}

void TraceWindow::SetPaused(bool paused) {
    // Changing the pause state can itself yield an update, which is shown at once; Retranslate
    // then swaps the button's caption.
    Show(log_.SetPaused(paused));
    Retranslate();
}

void TraceWindow::Retranslate() {
    const presentation::TraceTexts texts = presentation::TraceWindowTexts(tr_);
    SetWindowTextW(hwnd_, Widen(texts.title).c_str());
    SetWindowTextW(follow_, Widen(texts.follow).c_str());
    SetWindowTextW(pause_, Widen(Paused() ? texts.resume : texts.pause).c_str());
    SetWindowTextW(save_, Widen(texts.save).c_str());
    SetWindowTextW(copy_, Widen(texts.copy).c_str());
    SetWindowTextW(close_, Widen(texts.close).c_str());
    // The view has no caption of its own, so its accessible name is the window's title.
    accessibility_.Set(view_, {Widen(texts.title), {}});
}

LRESULT CALLBACK TraceWindow::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self =
            static_cast<TraceWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // CreateWindowExW has not returned yet, but Handle needs hwnd_ for the messages sent
        // during creation.
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<TraceWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is tied to the window yet.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT TraceWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kDrainMessage:
            Drain();
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_DPICHANGED: {
            // Set first, because MakeFonts and Scale both read it. The rectangle in lp is the
            // place and size Windows suggests for the new DPI.
            dpi_ = HIWORD(wp);
            MakeFonts();
            const auto* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            return 0;
        }
        case WM_CLOSE:
            // Hidden, not destroyed: the main window makes it once.
            Hide();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wp) != BN_CLICKED) break;
            switch (LOWORD(wp)) {
                case IDC_TracePause:
                    SetPaused(!Paused());
                    return 0;
                case IDC_TraceSave:
                    Save();
                    return 0;
                case IDC_TraceCopy:
                    Copy();
                    return 0;
                case IDC_TraceClose:
                // IDCANCEL is what dialog-style keyboard handling sends for Esc.
                case IDCANCEL:
                    Hide();
                    return 0;
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

// Places the bottom row first and gives the view what is left. With a client area of 700 by 440 at
// 96 DPI, bottom is 440 - 8 - 25 = 407 and the view is 684 by 393. The buttons are set from the
// right edge leftwards: close at 602, copy at 506, save at 410, pause at 314.
void TraceWindow::Layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int m = Scale(kMargin);
    const int row = Scale(kRowHeight);
    const int bottom = client.bottom - m - row;
    MoveWindow(view_, m, m, client.right - 2 * m, bottom - Scale(kGap) - m, TRUE);
    MoveWindow(follow_, m, bottom, Scale(kFollowWidth), row, TRUE);
    int x = client.right - m;
    for (HWND b : {close_, copy_, save_, pause_}) {
        x -= Scale(kButtonWidth);
        MoveWindow(b, x, bottom, Scale(kButtonWidth), row, TRUE);
        x -= Scale(kGap);
    }
}

void TraceWindow::Receive(const std::vector<trace::Line>& lines) {
    // Posted: the writer thread never waits for the window.
    if (queue_.Put(lines) && !PostMessageW(target_, kDrainMessage, 0, 0)) queue_.PostFailed();
}

void TraceWindow::Drain() { Show(log_.Receive(queue_.Take())); }

void TraceWindow::Show(const presentation::TraceLog::Update& update) {
    if (update.empty()) return;
    std::wstring text;
    const bool first = GetWindowTextLengthW(view_) == 0;
    for (const trace::Line& line : update.append) {
        // Breaks go between lines, never after the last. Lines "a" and "b" become "a\r\nb" in an
        // empty view and "\r\na\r\nb" in one that already holds text.
        if (!first || !text.empty()) text += L"\r\n";
        text += Widen(line.text);
    }
    const bool follow = SendMessageW(follow_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Read before the edits below, which move the selection themselves.
    DWORD selStart = 0;
    DWORD selEnd = 0;
    SendMessageW(view_, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                 reinterpret_cast<LPARAM>(&selEnd));
    const LRESULT firstVisible = SendMessageW(view_, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(view_, WM_SETREDRAW, FALSE, 0);

    const int end = GetWindowTextLengthW(view_);
    // An empty selection at the end makes EM_REPLACESEL insert there; its FALSE keeps the
    // insertion out of the undo buffer.
    SendMessageW(view_, EM_SETSEL, end, end);
    SendMessageW(view_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // The oldest lines go past the bound.
    LRESULT dropped = 0;
    if (update.dropOldest > 0) {
        // The start of line number dropOldest is also the count of characters to delete. With
        // "ab", "cde" and "f" and two lines to drop, that is 4 + 5 = 9, line breaks included. It
        // is measured after the append, so the count may reach into the new lines.
        dropped = SendMessageW(view_, EM_LINEINDEX, static_cast<WPARAM>(update.dropOldest), 0);
        SendMessageW(view_, EM_SETSEL, 0, dropped);
        SendMessageW(view_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    if (follow) {
        const int last = GetWindowTextLengthW(view_);
        SendMessageW(view_, EM_SETSEL, last, last);
        SendMessageW(view_, EM_SCROLLCARET, 0, 0);
    } else {
        // Where the mechanic was reading: the same lines and selection.
        const auto keep = [&](DWORD at) {
            // Shifts a position by the text removed ahead of it: with 9 characters dropped, 12
            // becomes 3, while 5 lay in the removed part and becomes 0.
            return static_cast<LPARAM>(at > static_cast<DWORD>(dropped) ? at - dropped : 0);
        };
        SendMessageW(view_, EM_SETSEL, keep(selStart), keep(selEnd));
        const LRESULT now = SendMessageW(view_, EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessageW(view_, EM_LINESCROLL, 0, firstVisible - now);
    }
    SendMessageW(view_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(view_, nullptr, TRUE);
}

void TraceWindow::Copy() {
    // Text() returns LF line ends, but clipboard text needs CR LF.
    const std::wstring text = ToEditText(Text());
    // Fails while another program has the clipboard open; nothing is copied then.
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            // Once this succeeds the system owns the memory, so it is freed here only on failure.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void TraceWindow::Save() {
    const presentation::TraceTexts texts = presentation::TraceWindowTexts(tr_);
    wchar_t file[MAX_PATH] = L"";
    // Pairs of a caption and its patterns, each ended by a nul, and a nul.
    std::wstring filter = Widen(texts.saveFilter);
    filter.push_back(L'\0');
    filter += L"*.trace;*.txt";
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring title = Widen(texts.saveTitle);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = L"trace";
    // OFN_NOCHANGEDIR keeps the dialog from changing the working folder, where port.ini is
    // written.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // Also false when the user cancels, which ends the save without a message.
    if (!GetSaveFileNameW(&ofn)) return;
    // What is saved comes from log_, not from the view's text; an empty result means success.
    const std::string error = log_.Save(Narrow(file), tr_);
    if (!error.empty())
        MessageBoxW(hwnd_, Widen(error).c_str(), Widen(texts.title).c_str(),
                    MB_OK | MB_ICONWARNING);
}

}  // namespace vpdiag::win32
