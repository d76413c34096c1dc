// Drives a running vpdiag.exe from a second process, as a user's clicks and a
// screen reader reach it: finds the window, presses "Start communication",
// waits for the identification, checks for errors, shows the first fault's
// entry, chooses Com2, saves a picture of the window, and closes it.
//
//   vpdiag_drive.exe SCREENSHOT.bmp
//
// Prints what it read, one "name: value" line each, for the calling script
// to compare; exits 1 when a step does not come within its time.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win32/control_ids.h"
#include "win32/text.h"

namespace {

using vpdiag::win32::Narrow;

HWND window = nullptr;

bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

HWND Item(int id) { return GetDlgItem(window, id); }

std::string Text(int id) {
    // WM_GETTEXT is carried across processes; a busy window gets 5 s.
    wchar_t buffer[8192] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(Item(id), WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, &got);
    return Narrow(std::wstring(buffer, got));
}

bool Visible(int id) { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }

void Click(int id) { PostMessageW(Item(id), BM_CLICK, 0, 0); }

bool Fail(const char* step) {
    std::printf("failed: %s\n", step);
    std::fflush(stdout);
    return false;
}

bool SaveBitmap(HWND hwnd, const wchar_t* path) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    bool ok = false;
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        ok = WriteFile(out, &file, sizeof file, &n, nullptr) &&
             WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &n, nullptr) &&
             WriteFile(out, bits, size, &n, nullptr);
        CloseHandle(out);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool Drive(const wchar_t* screenshot) {
    if (!WaitFor([] { return (window = FindWindowW(L"VpdiagForm1", nullptr)) != nullptr; }, 30))
        return Fail("the window");
    if (!WaitFor([] { return IsWindowVisible(window) && Visible(IDC_Button4); }, 30))
        return Fail("the window shown with Check for errors");

    // "Start communication", pressed again when the watchdog gives it back
    // without an identification, as a mechanic would: a dialogue that a slow
    // start of Wine's serial line cost is not what this test is about.
    int presses = 0;
    for (; presses < 4 && Text(IDC_Id_b).empty(); ++presses) {
        Click(IDC_Button3);
        // The wake-up takes 900 ms; the button stays disabled while blocks flow.
        WaitFor([] { return !Enabled(IDC_Button3); }, 10);
        WaitFor([] { return !Text(IDC_Id_b).empty() || Enabled(IDC_Button3); }, 30);
    }
    if (Text(IDC_Id_b).empty()) {
        std::printf("status: %s\n", Text(IDC_status).c_str());
        return Fail("the identification");
    }
    if (presses > 1)
        std::fprintf(stderr, "note: \"Start communication\" pressed %d times\n", presses);
    std::printf("Or_name: %s\nId: %s\nS_n: %s\nId_b: %s\n", Text(IDC_Or_name).c_str(),
                Text(IDC_Id).c_str(), Text(IDC_S_n).c_str(), Text(IDC_Id_b).c_str());

    if (!WaitFor([] { return Enabled(IDC_Button4); }, 30)) return Fail("Check for errors enabled");
    Click(IDC_Button4);
    // The request has gone out when Memo2 says so; the display was cleared before.
    if (!WaitFor([] { return Text(IDC_Memo2) == "Проверка Ошибок"; }, 30))
        return Fail("the fault request");
    const auto shown = [] {
        std::vector<std::string> codes;
        for (int id = IDC_t50; id <= IDC_t5e; ++id)
            if (Visible(id)) codes.push_back(Text(id));
        return codes;
    };
    if (!WaitFor([&] { return Visible(IDC_status) || !shown().empty(); }, 30))
        return Fail("the fault buttons");
    // The hints and the buttons' enabling come 50 ms later.
    WaitFor([] { return Enabled(IDC_Button1); }, 5);
    std::printf("faults:");
    for (const std::string& c : shown()) std::printf(" %s", c.c_str());
    std::printf("\nstatus shown: %d\n", Visible(IDC_status) ? 1 : 0);

    for (int id = IDC_t50; id <= IDC_t5e; ++id) {
        if (!Visible(id)) continue;
        Click(id);
        if (!WaitFor([] { return Text(IDC_Memo2).rfind("Код неисправности", 0) == 0; }, 10))
            return Fail("the fault's entry in Memo2");
        const std::string memo = Text(IDC_Memo2);
        std::printf("Memo2: %s\n", memo.substr(0, memo.find('\r')).c_str());
        break;
    }
    std::fflush(stdout);

    // The picture after the window has painted what it was told (a picture,
    // not a measurement: a plain pause does).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (screenshot && !SaveBitmap(window, screenshot)) return Fail("the picture");

    // Tools > Protocol trace: the dialogue, live, in a window of its own.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_Trace1, 0), 0);
    HWND trace = nullptr;
    WaitFor(
        [&] {
            trace = FindWindowW(L"VpdiagTraceWindow", nullptr);
            return trace && IsWindowVisible(trace);
        },
        10);
    const auto traceText = [&] {
        wchar_t buffer[8192] = {};
        DWORD_PTR got = 0;
        SendMessageTimeoutW(GetDlgItem(trace, IDC_TraceView), WM_GETTEXT, 8192,
                            reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &got);
        return Narrow(std::wstring(buffer, got));
    };
    const bool live =
        trace && WaitFor([&] { return traceText().find(" block  unit") != std::string::npos; }, 10);
    std::printf("trace live: %d\n", live ? 1 : 0);
    if (trace) PostMessageW(trace, WM_CLOSE, 0, 0);

    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_Com21, 0), 0);
    WaitFor(
        [] { return (GetMenuState(GetMenu(window), IDM_Com21, MF_BYCOMMAND) & MF_CHECKED) != 0; },
        10);
    std::printf("Com2 ticked: %d\n",
                (GetMenuState(GetMenu(window), IDM_Com21, MF_BYCOMMAND) & MF_CHECKED) ? 1 : 0);
    // Com2 leads nowhere here: its error box comes up; read it and press OK.
    HWND box = nullptr;
    WaitFor(
        [&] {
            box = nullptr;
            // A message box: a dialog the window owns (the trace window is
            // owned by it too).
            for (HWND w = FindWindowW(L"#32770", nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                wchar_t cls[16] = {};
                GetClassNameW(w, cls, 16);
                if (GetWindow(w, GW_OWNER) == window && std::wstring(cls) == L"#32770") box = w;
            }
            // Found while it is being made, it has no title yet.
            return box != nullptr && IsWindowVisible(box) && GetWindowTextLengthW(box) > 0;
        },
        10);
    if (box) {
        wchar_t title[128] = {};
        GetWindowTextW(box, title, 128);
        std::printf("box: %s\n", Narrow(title).c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }

    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, process);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_Exit1, 0), 0);
    const bool ended = h && WaitForSingleObject(h, 20000) == WAIT_OBJECT_0;
    if (h) CloseHandle(h);
    std::printf("closed: %d\n", ended ? 1 : 0);
    std::fflush(stdout);
    return ended;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return Drive(argc > 1 ? argv[1] : nullptr) ? 0 : 1; }
