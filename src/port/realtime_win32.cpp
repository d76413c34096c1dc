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

// avrt.dll is missing on Server Core and under some Wine versions, so it is
// looked up at run time rather than linked.
using AvSetMmThreadCharacteristicsFn = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);

bool TryMmcss(std::string& why) {
    HMODULE avrt = ::LoadLibraryW(L"avrt.dll");
    if (avrt == nullptr) {
        why = "MMCSS: no avrt.dll";
        return false;
    }
    const auto set = reinterpret_cast<AvSetMmThreadCharacteristicsFn>(
        reinterpret_cast<void*>(::GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW")));
    if (set == nullptr) {
        why = "MMCSS: no AvSetMmThreadCharacteristicsW";
        return false;
    }
    // The task stays joined for the thread's life; the library stays loaded with it.
    DWORD taskIndex = 0;
    if (set(L"Pro Audio", &taskIndex) == nullptr) {
        why = "MMCSS: " + ErrorName(::GetLastError());
        return false;
    }
    return true;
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
    if (mmcss) {
        result.grant = RealtimeGrant::kMmcss;
    } else if (critical) {
        result.grant = RealtimeGrant::kDirect;
    }
    if (mmcss || critical) result.priority = THREAD_PRIORITY_TIME_CRITICAL;
    return result;
}

const char* RealtimeGrantName(RealtimeGrant grant) {
    switch (grant) {
        case RealtimeGrant::kDirect:
            return "time-critical priority";
        case RealtimeGrant::kMmcss:
            return "MMCSS Pro Audio";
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
// system tick, which a period of 1 ms shortens for the whole process.
bool SetMinimalTimerSlack() { return ::timeBeginPeriod(1) == TIMERR_NOERROR; }

}  // namespace vpdiag
