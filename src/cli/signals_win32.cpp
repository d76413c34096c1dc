// Ctrl-C, Ctrl-Break and the console window being closed, through a console
// control handler. Windows runs the handler on a thread of its own, never in
// the middle of another thread's work, so it may hand the stop to the loop
// directly. A broken pipe already fails a write with its error here.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cli/stop_signals.h"

namespace vpdiag::cli {

namespace {

// The handler has no context argument: the one watcher of the process is here.
std::mutex gMutex;
std::function<void()> gOnStop;

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: {
            std::lock_guard lock(gMutex);
            if (!gOnStop) return FALSE;
            gOnStop();
            // Handled: the loop closes the port and flushes the files. (After a
            // close event Windows ends the process once the handler returns,
            // at the latest after five seconds; the stop is under way by then.)
            return TRUE;
        }
        default:
            return FALSE;
    }
}

class Win32StopSignals final : public StopSignals {
  public:
    ~Win32StopSignals() override {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        std::lock_guard lock(gMutex);
        gOnStop = nullptr;
    }
};

}  // namespace

std::unique_ptr<StopSignals> WatchStopSignals(std::function<void()> onStop, std::string* error) {
    {
        std::lock_guard lock(gMutex);
        gOnStop = std::move(onStop);
    }
    if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        if (error) *error = "SetConsoleCtrlHandler: error " + std::to_string(::GetLastError());
        std::lock_guard lock(gMutex);
        gOnStop = nullptr;
        return nullptr;
    }
    return std::make_unique<Win32StopSignals>();
}

}  // namespace vpdiag::cli
