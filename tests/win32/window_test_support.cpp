/*
 * Drives a real Form1 through window messages and reads its state back from the control handles,
 * with a private folder as the current directory. Open() has to run before anything that touches
 * the window: it writes port.ini, routes the window's transports, message boxes, opened targets
 * and port list to the fixture's members, then creates the window and the unit on the same
 * scripted line. Unit traffic runs on a second thread that is joined before the test goes on, so
 * messages posted to the window meanwhile wait for the next Pump().
 */
#include "window_test_support.h"

#include <shellapi.h>

namespace vpdiag::win32::testing {

// ---- WorkFolder ----------------------------------------------------------------

WorkFolder::WorkFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    previous_ = buffer;
    GetTempPathW(MAX_PATH, buffer);
    static int serial = 0;
    // Process id and counter keep folders apart between test programs running at once and between
    // fixtures in one program: process 4312 gets vpdiag-win32-4312-1, then vpdiag-win32-4312-2.
    // GetTempPathW ends its path with a backslash, so none is added.
    path_ = std::wstring(buffer) + L"vpdiag-win32-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++serial);
    CreateDirectoryW(path_.c_str(), nullptr);
    SetCurrentDirectoryW(path_.c_str());
}

WorkFolder::~WorkFolder() {
    // Step out of the folder first: Windows does not remove a directory that is a process's
    // current one.
    SetCurrentDirectoryW(previous_.c_str());
    // Removes the folder and whatever the test left in it.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    // pFrom is a list that ends with two nulls: one was appended to the string, c_str() supplies
    // the other.
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

void WorkFolder::WritePortFile(const std::string& bytes) const {
    HANDLE h = CreateFileW((path_ + L"\\port.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    // ASSERT_NE leaves only this function; the caller carries on with the failure recorded.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

std::optional<std::string> WorkFolder::ReadPortFile() const {
    HANDLE h = CreateFileW((path_ + L"\\port.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // Takes the first 4096 bytes at most, then shrinks to what was read, so an empty file gives an
    // empty string and not nullopt.
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

// ---- WindowTest -------------------------------------------------------------------

WindowTest::WindowTest() = default;

// The window goes while the members its callbacks use still exist, and Pump() clears leftover
// messages so that the next test on this thread does not receive them. The folder, declared first,
// is deleted last.
WindowTest::~WindowTest() {
    window.reset();
    Pump();
}

void WindowTest::Open(std::optional<std::string> portIni, std::set<std::string> openable) {
    if (portIni) folder.WritePortFile(*portIni);
    Form1::Options o;
    o.factory = [this, line = line, openable](const std::string& name,
                                              Clock&) -> std::unique_ptr<Transport> {
        {
            std::lock_guard lock(askedMutex);
            // Recorded before the check below, so refused ports are listed too.
            asked.push_back(name);
        }
        if (!openable.count(name)) throw SerialError(serial_msg::kOpen, ERROR_FILE_NOT_FOUND);
        return std::make_unique<ScriptedTransport>(line);
    };
    o.clock = &clock;
    // The test raises the receive events itself (Unit), on a link thread of its own.
    o.session = Session::Options::DrivenByCaller();
    o.settingsFile = folder.Path() + L"\\settings.ini";
    if (!realBoxes)
        o.messageBox = [this](HWND owner, const std::wstring& text, const std::wstring& title,
                              UINT flags) {
            // A box without an owner counts as one shown while the window was not visible.
            boxes.push_back({text, title, flags, owner && IsWindowVisible(owner) != FALSE});
            return boxAnswer;
        };
    o.open = [this](HWND, const std::wstring& target) { opened.push_back(target); };
    o.listPorts = [this] { return present; };
    if (recorder) {
        o.session.trace = &recorder->TraceSink();
        o.traceWriter = &recorder->TraceWriter();
    }
    // The window comes first because the unit keeps a reference to its session.
    window = std::make_unique<Form1>(std::move(o));
    unit = std::make_unique<Unit>(line, window->GetSession());
    Pump();
}

void WindowTest::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool WindowTest::PumpUntil(const std::function<bool()>& done) {
    // Real time, not the fixture's virtual clock, so the guard runs out even if virtual time
    // stands still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Wakes for a new message or after 10 ms, so a condition that another thread fulfils
        // without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void WindowTest::OnLinkThread(const std::function<void()>& work) {
    std::thread link(work);
    link.join();
}

HWND WindowTest::Control(const char* name) const {
    const int id = ControlId(name);
    return id ? GetDlgItem(window->Window(), id) : nullptr;
}

std::wstring WindowTest::Text(const char* name) const {
    HWND h = Control(name);
    // One more than the length, for the terminating null: "Com1" needs 5 characters,
    // GetWindowTextW returns 4, and the resize drops the null.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return FromEditText(text);
}

bool WindowTest::Visible(const char* name) const {
    // Reads the control's own style bit; IsWindowVisible would also say no whenever the parent
    // window is hidden.
    return (GetWindowLongW(Control(name), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool WindowTest::Enabled(const char* name) const { return IsWindowEnabled(Control(name)) != 0; }

namespace {

// The thread's tool tip window (one per window).
BOOL CALLBACK FindTooltip(HWND h, LPARAM found) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    // TRUE goes on to the next window, FALSE ends the search at the first match.
    if (std::wstring(cls) != TOOLTIPS_CLASSW) return TRUE;
    *reinterpret_cast<HWND*>(found) = h;
    return FALSE;
}

}  // namespace

std::wstring WindowTest::Hint(const char* name) const {
    // The tool tip as a screen reader asks for it.
    HWND tooltip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindTooltip, reinterpret_cast<LPARAM>(&tooltip));
    wchar_t buffer[1024] = {};
    TTTOOLINFOW tool{};
    // The size without the trailing lpReserved field, which common controls older than version 6
    // do not accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window->Window();
    // Window and control handle together name the tool. The buffer starts zeroed, so a control
    // without a hint gives an empty string.
    tool.uId = reinterpret_cast<UINT_PTR>(Control(name));
    tool.lpszText = buffer;
    SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return buffer;
}

UINT WindowTest::MenuState(UINT id) const {
    // Searches submenus as well; an id that is not in the menu gives (UINT)-1.
    return GetMenuState(GetMenu(window->Window()), id, MF_BYCOMMAND);
}

void WindowTest::Click(const char* name) const { SendMessageW(Control(name), BM_CLICK, 0, 0); }

void WindowTest::Command(UINT id) const {
    // High word 0 and lParam 0 mark the command as coming from a menu and not from a control.
    SendMessageW(window->Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void WindowTest::Tick(Timer t) const {
    // Sent directly, so the handler has run on return and no interval has to pass.
    SendMessageW(window->Window(), WM_TIMER, t == Timer::timer1 ? 1 : 2, 0);
}

void WindowTest::Identify() {
    Click("Button3");  // the wake-up passes at once on virtual time
    OnLinkThread([this] {
        unit->Synchronise();
        // The unit's counters go up by two, 0x00 to 0x06, leaving the numbers between for the
        // tester's blocks. ReadFaults() carries on at 0x08, so it belongs after this exchange.
        unit->Block(0x00, 0xF6, {'0', '2', '8', '1', '0', '0', '2', '7', '3', '5'});
        unit->Block(0x02, 0xF6,
                    Bytes{'0', '4', '7', '0', '0', '0', '4', '0', '0', '6', 'V', 'P', '3', '7'});
        unit->Block(0x04, 0xF6, Bytes{'4', '8', '2', '1', '5', '7', '0', '0', '0', '1'});
        unit->Block(0x06, 0xF6,
                    Bytes{'X', 'X', 'X', '0', '4', '7', '0', '5', '0', '6', '0', '1', '6'});
    });
}

void WindowTest::ReadFaults(const Bytes& data) {
    Click("Button4");
    OnLinkThread([this, data] {
        unit->Block(0x08, 0x09);  // the tester's answer carries the request
        // Cuts the data into blocks of up to 8 bytes: 20 bytes go out as 8, 8 and 4 with counters
        // 0x0A, 0x0C and 0x0E. Empty data sends no block here, only the closing one. Up to 216
        // bytes keep these counters below the closing block's 0x40.
        for (std::size_t at = 0; at < data.size(); at += 8) {
            const std::size_t end = std::min(data.size(), at + 8);
            unit->Block(static_cast<std::uint8_t>(0x0A + at / 4), 0xFC,
                        Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        unit->Block(0x40, 0xFC);  // no data: the read is complete
    });
    // What the link thread posted must be handled before Timer2's tick acts on it.
    Pump();
    Tick(Timer::Timer2);
}

}  // namespace vpdiag::win32::testing
