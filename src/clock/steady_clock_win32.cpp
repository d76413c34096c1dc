#include <windows.h>

#include <chrono>

#include "clock/sleep_to.h"

namespace vpdiag::detail {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which older SDK headers lack.
constexpr DWORD kHighResolution = 0x00000002;

// winpthreads refuses CLOCK_MONOTONIC in clock_nanosleep, and Sleep() rounds
// up to the scheduler's tick (15.6 ms unless someone asked for less). A
// waitable timer, high-resolution where the system has it (Windows 10 1803
// on), wakes within about a millisecond; on older systems, and for the
// normal timer, the session holds the tick at 1 ms while it lives
// (TimerResolution in port/realtime.h), and gives it back after.
class Timer {
  public:
    Timer() {
        handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
        if (handle_ == nullptr)
            handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~Timer() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace

void SleepTo(Clock::time_point deadline) {
    thread_local Timer timer;
    const auto left = deadline - std::chrono::steady_clock::now();
    // Due times are in 100 ns units; negative means relative to now.
    const LONGLONG ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100;
    if (ticks <= 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -ticks;
    if (timer.handle() == nullptr ||
        !::SetWaitableTimer(timer.handle(), &due, 0, nullptr, nullptr, FALSE)) {
        ::Sleep(static_cast<DWORD>(ticks / 10'000));  // whole milliseconds, never past the deadline
        return;
    }
    ::WaitForSingleObject(timer.handle(), INFINITE);
}

}  // namespace vpdiag::detail
