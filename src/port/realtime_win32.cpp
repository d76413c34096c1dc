#include <windows.h>
// windows.h first: timeapi.h needs its types.
#include <timeapi.h>

#include <string>

#include "port/realtime.h"

namespace vpdiag {

namespace {

// "error 5" rather than a sentence: short enough for a status line.
std::string ErrorName(DWORD code) { return "error " + std::to_string(code); }

void Append(std::string& detail, const std::string& part) {
    if (!detail.empty()) detail += "; ";
    detail += part;
}

// Looked up at run time: avrt.dll is missing on Server Core and under some
// Wine versions, and SetProcessInformation on Windows 7.
template <class Fn>
Fn Lookup(const wchar_t* module, const char* name, bool load) {
    HMODULE m = load ? ::LoadLibraryW(module) : ::GetModuleHandleW(module);
    if (m == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

using AvSetMmThreadCharacteristicsFn = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
using AvRevertMmThreadCharacteristicsFn = BOOL(WINAPI*)(HANDLE);

// The calling thread's MMCSS task, given back as the thread ends.
thread_local HANDLE tlsMmcssTask = nullptr;
thread_local bool tlsTimeCritical = false;

bool TryMmcss(std::string& why) {
    // The library stays loaded for the process: the task's thread may leave
    // it at any time.
    const auto set =
        Lookup<AvSetMmThreadCharacteristicsFn>(L"avrt.dll", "AvSetMmThreadCharacteristicsW", true);
    if (set == nullptr) {
        why = "MMCSS: no avrt.dll";
        return false;
    }
    DWORD taskIndex = 0;
    HANDLE task = set(L"Pro Audio", &taskIndex);
    if (task == nullptr) {
        why = "MMCSS: " + ErrorName(::GetLastError());
        return false;
    }
    tlsMmcssTask = task;
    return true;
}

// SetProcessInformation's power throttling, which older SDK headers lack.
constexpr int kProcessPowerThrottling = 4;  // PROCESS_INFORMATION_CLASS
constexpr ULONG kThrottlingVersion = 1;
constexpr ULONG kThrottleExecutionSpeed = 0x1;
constexpr ULONG kThrottleIgnoreTimerResolution = 0x4;
struct PowerThrottlingState {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};
using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// The process asks to keep its timer resolution and its speed while its
// window is hidden or minimised; Windows 11 otherwise lets a hidden
// process's timeBeginPeriod lapse, and EcoQoS slows it. Each control alone
// where a system knows only one; nothing on a system without the call.
void OptOutOfPowerThrottling() {
    const auto set =
        Lookup<SetProcessInformationFn>(L"kernel32.dll", "SetProcessInformation", false);
    if (set == nullptr) return;
    for (const ULONG control : {kThrottleExecutionSpeed | kThrottleIgnoreTimerResolution,
                                kThrottleIgnoreTimerResolution, kThrottleExecutionSpeed}) {
        PowerThrottlingState state{kThrottlingVersion, control, 0};
        if (set(::GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state)) return;
    }
}

}  // namespace

// The multimedia class scheduler lifts a "Pro Audio" thread into the
// real-time priority range for most of each period; the time-critical
// priority keeps it above every normal thread in any case. Wine accepts both
// and changes nothing; Windows honours them.
RealtimeResult MakeCurrentThreadRealtime(const RealtimeOptions&) {
    RealtimeResult result;
    std::string why;
    const bool mmcss = TryMmcss(why);
    if (!mmcss) Append(result.detail, why);
    const bool critical =
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
    if (!critical) Append(result.detail, "SetThreadPriority: " + ErrorName(::GetLastError()));
    tlsTimeCritical = critical;
    if (mmcss && critical) {
        result.grant = RealtimeGrant::kTimeCriticalMmcss;
    } else if (mmcss) {
        result.grant = RealtimeGrant::kMmcss;
    } else if (critical) {
        result.grant = RealtimeGrant::kTimeCritical;
    }
    if (mmcss || critical) result.priority = THREAD_PRIORITY_TIME_CRITICAL;
    return result;
}

void RevertCurrentThreadRealtime() {
    if (tlsMmcssTask != nullptr) {
        const auto revert = Lookup<AvRevertMmThreadCharacteristicsFn>(
            L"avrt.dll", "AvRevertMmThreadCharacteristics", false);
        if (revert != nullptr) revert(tlsMmcssTask);
        tlsMmcssTask = nullptr;
    }
    if (tlsTimeCritical) {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        tlsTimeCritical = false;
    }
}

const char* RealtimeGrantName(RealtimeGrant grant) {
    switch (grant) {
        case RealtimeGrant::kTimeCritical:
        case RealtimeGrant::kDirect:
            return "time-critical priority";
        case RealtimeGrant::kMmcss:
            return "MMCSS";
        case RealtimeGrant::kTimeCriticalMmcss:
            return "time-critical priority, MMCSS";
        case RealtimeGrant::kRealtimeKit:  // Linux only
        case RealtimeGrant::kNone:
            break;
    }
    return "normal priority";
}

std::string DescribeRealtime(const RealtimeResult& result) {
    std::string line = "receive thread: ";
    line += RealtimeGrantName(result.grant);
    if (!result.detail.empty()) line += " (" + result.detail + ")";
    return line;
}

// Windows has no per-thread timer slack; what rounds its sleeps up is the
// system tick, which the session's TimerResolution shortens.
bool SetMinimalTimerSlack() { return true; }

TimerResolution::TimerResolution() {
    static const bool optedOut = (OptOutOfPowerThrottling(), true);
    (void)optedOut;
    granted_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
}

TimerResolution::~TimerResolution() {
    if (granted_) ::timeEndPeriod(1);
}

}  // namespace vpdiag
