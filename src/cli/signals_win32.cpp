// Ctrl-C, Ctrl-Break, the console window being closed, the user logging off
// and the system shutting down, through a console control handler. Windows
// runs the handler on a thread of its own, never in the middle of another
// thread's work, so it may hand the stop to the loop directly. A broken pipe
// already fails a write with its error here.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cli/stop_signals.h"

namespace vpdiag::cli {

namespace {

// After a close, log-off or shut-down event Windows ends the process as soon
// as the handler returns, and at the latest after five seconds (a console's
// close) whatever it does. The handler therefore waits, a little less than
// that, for the program to have finished: the port closed, the interrupted
// reading's report and history written.
constexpr DWORD kFinishWithinMs = 4500;

// The handler has no context argument: the one watcher of the process is here.
std::mutex gMutex;
std::function<void()> gOnStop;
// Set once the program has finished (the watcher is destroyed last).
HANDLE gFinished = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    HANDLE finished = nullptr;
    {
        std::lock_guard lock(gMutex);
        if (!gOnStop) return FALSE;
        gOnStop();
        finished = gFinished;
    }
    // Ctrl-C and Ctrl-Break leave the process running: the loop finishes
    // and the program ends by itself.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Not under the lock: the watcher's end takes it.
    if (finished != nullptr) ::WaitForSingleObject(finished, kFinishWithinMs);
    return TRUE;
}

class Win32StopSignals final : public StopSignals {
  public:
    ~Win32StopSignals() override {
        {
            std::lock_guard lock(gMutex);
            gOnStop = nullptr;
        }
        // A handler waiting for the end may return now: everything is done.
        ::SetEvent(gFinished);
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    }
};

}  // namespace

std::unique_ptr<StopSignals> WatchStopSignals(std::function<void()> onStop, std::string* error) {
    {
        std::lock_guard lock(gMutex);
        gOnStop = std::move(onStop);
        // Manual reset, never closed: a handler may still wait on it while
        // the process ends.
        if (gFinished == nullptr) gFinished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (gFinished != nullptr) ::ResetEvent(gFinished);
    }
    if (gFinished == nullptr || !::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        if (error) *error = "SetConsoleCtrlHandler: error " + std::to_string(::GetLastError());
        std::lock_guard lock(gMutex);
        gOnStop = nullptr;
        return nullptr;
    }
    return std::make_unique<Win32StopSignals>();
}

}  // namespace vpdiag::cli
