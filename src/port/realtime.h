// Real-time scheduling for the port's receive thread.
//
// The unit expects the tester's answer within a few milliseconds; on a busy
// desktop a normal thread can wake 7 ms late, a real-time one within a fraction
// of a millisecond. On Linux (realtime_posix.cpp) the thread asks, on itself,
// in this order:
//  1. SCHED_FIFO directly, where the process may have it (CAP_SYS_NICE, root,
//     or RLIMIT_RTPRIO);
//  2. otherwise the desktop's RealtimeKit service on the system bus, which
//     grants SCHED_RR to a process that limits its real-time CPU time;
//  3. otherwise it runs at normal priority, as before.
// No setuid bit and no file capabilities are needed for any of them.
// On Windows (realtime_win32.cpp) it joins the multimedia class scheduler's
// "Pro Audio" task where avrt.dll is there (MMCSS), and takes
// THREAD_PRIORITY_TIME_CRITICAL in any case; both are given back when the
// thread ends (RevertCurrentThreadRealtime). Neither is Windows' real-time
// priority class, and the status says which the thread got.
#pragma once

#include <chrono>
#include <string>

namespace vpdiag {

// Linux: kDirect, SCHED_FIFO set by the thread itself; kRealtimeKit, SCHED_RR
// from RealtimeKit. Windows: the time-critical thread priority, the
// multimedia class scheduler (MMCSS), or both.
enum class RealtimeGrant {
    kDirect,
    kRealtimeKit,
    kMmcss,
    kNone,
    kTimeCritical,
    kTimeCriticalMmcss
};

struct RealtimeOptions {
    // Wanted real-time priority; RealtimeKit clamps it to its own maximum.
    // Modest on purpose: it stays below the kernel's threaded interrupt
    // handlers (50), which deliver the serial bytes, and within the usual
    // RLIMIT_RTPRIO of desktop users allowed real-time (the "audio" group).
    int priority = 20;
    bool tryDirect = true;
    bool tryRealtimeKit = true;
    // D-Bus address of the bus RealtimeKit is on; empty means the system bus
    // (DBUS_SYSTEM_BUS_ADDRESS, when set, names it).
    std::string busAddress;
    // The whole exchange with RealtimeKit, connecting included, ends by then:
    // the thread asks before its first receive event and must not stall it.
    std::chrono::milliseconds busTimeout{1000};
};

// Copyable, so that the port can keep the last grant for a status line.
struct RealtimeResult {
    RealtimeGrant grant = RealtimeGrant::kNone;
    int priority = 0;  // the granted real-time priority; 0 at normal priority
    // Why the earlier ways failed, e.g. "sched_setscheduler: EPERM; RealtimeKit:
    // no system bus (ENOENT)". Empty when the first way tried succeeded.
    std::string detail;
};

// Makes the calling thread real-time, by the first way of the three that works.
// Only that thread changes; threads it starts later do not inherit the policy
// (SCHED_RESET_ON_FORK). On a grant from RealtimeKit the process's
// RLIMIT_RTTIME is lowered to the service's maximum: a real-time thread that
// computes that long without blocking gets SIGXCPU, then SIGKILL.
RealtimeResult MakeCurrentThreadRealtime(const RealtimeOptions& options = {});

// Gives back what MakeCurrentThreadRealtime took for the calling thread, as
// the thread ends (Windows: the MMCSS task left, the normal priority again).
// Nothing on Linux, where the policy ends with the thread.
void RevertCurrentThreadRealtime();

// "SCHED_FIFO", "RealtimeKit", "time-critical priority, MMCSS", "normal priority".
const char* RealtimeGrantName(RealtimeGrant grant);

// One line saying what the thread got, e.g. "receive thread: SCHED_FIFO,
// priority 20" or "receive thread: normal priority (sched_setscheduler: EPERM;
// RealtimeKit: ...)".
std::string DescribeRealtime(const RealtimeResult& result);

// Prints DescribeRealtime on standard error, the first time in the process only;
// safe from any thread. True for the call that printed.
bool ReportRealtimeOnce(const RealtimeResult& result);

// Sets the calling thread's timer slack to 1 ns, so that a sleep at normal
// priority is not rounded up by the default 50 us. Real-time threads have no
// slack anyway. False when the kernel refused. Windows has no such slack:
// there the system timer's period is what counts (TimerResolution).
bool SetMinimalTimerSlack();

// Holds the system timer at its finest period for as long as it lives: one
// per session. On Windows timeBeginPeriod(1), given back by timeEndPeriod(1),
// so that the link's sleeps (and the wake-up's breaks on the UI thread) wake
// within a millisecond rather than at the 15.6 ms tick; the process also
// opts out of the power throttling that would coarsen the timer (and slow
// the process) while its window is hidden, where the system offers that
// (SetProcessInformation, Windows 10 on; looked up at run time). Nothing on
// Linux, whose sleeps are sharp already.
class TimerResolution {
  public:
    TimerResolution();
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;
    // Whether the period was granted (true on Linux, which needs none).
    bool Granted() const { return granted_; }

  private:
    bool granted_ = false;
};

}  // namespace vpdiag
