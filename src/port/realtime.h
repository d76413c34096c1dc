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
// THREAD_PRIORITY_TIME_CRITICAL in any case.
#pragma once

#include <chrono>
#include <string>

namespace vpdiag {

// kDirect: SCHED_FIFO set by the thread itself, or on Windows the time-critical
// thread priority; kMmcss: Windows' multimedia class scheduler.
enum class RealtimeGrant { kDirect, kRealtimeKit, kMmcss, kNone };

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

// "SCHED_FIFO", "RealtimeKit", "normal priority".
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
// slack anyway. False when the kernel refused.
bool SetMinimalTimerSlack();

}  // namespace vpdiag
