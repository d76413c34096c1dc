/*
 * Gets the calling thread real-time scheduling through the kernel call first and, if that fails,
 * through a D-Bus request to RealtimeKit. MakeCurrentThreadRealtime stops at the first way that
 * works and gathers the reasons of those that failed into the detail DescribeRealtime shows. The
 * bus way is a fixed sequence: connect, read the service's two limits, lower the process's
 * RLIMIT_RTTIME, then ask for the thread.
 */
#include "port/realtime.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vpdiag {
namespace {

using std::chrono::steady_clock;

// Serves as both the bus name and the interface name, hence its two places in each call.
constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";

// "EPERM" rather than a sentence: short enough for a status line.
std::string ErrnoName(int err) {
    // Null for a number the C library does not know; the text is then the number itself.
    const char* name = strerrorname_np(err);
    return name ? name : "errno " + std::to_string(err);
}

void Append(std::string& detail, const std::string& part) {
    if (!detail.empty()) detail += "; ";
    detail += part;
}

// SCHED_FIFO on the calling thread (pid 0 is the caller's thread, not the
// process). The reset-on-fork flag keeps helpers this thread may start from
// inheriting a policy they were not meant to have.
bool TryDirect(int wanted, int& granted, std::string& why) {
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    // SCHED_FIFO spans 1 to 99 on Linux, so 20 passes through and 0 becomes 1; a value outside the
    // range would be refused with EINVAL.
    param.sched_priority = std::clamp(wanted, lo, hi);
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
        granted = param.sched_priority;
        return true;
    }
    why = "sched_setscheduler: " + ErrnoName(errno);
    return false;
}

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusClose>;

// sd-bus may allocate the strings in the error. The destructor frees them on every return path,
// and copying is barred because two owners would free the same strings.
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&e); }
};

// One exchange with RealtimeKit, bounded by one deadline for everything.
class RealtimeKitClient {
  public:
    explicit RealtimeKitClient(const RealtimeOptions& options)
        : options_(options), deadline_(steady_clock::now() + options.busTimeout) {}

    bool Grant(pid_t tid, int& granted, std::string& why) {
        if (!Connect(why)) return false;

        std::int32_t maxPriority = 0;
        std::int64_t rttimeMax = 0;
        // The type letters must match the variables, since sd-bus writes through the pointer by
        // them: 'i' is a 32-bit integer, 'x' a 64-bit one.
        if (!GetProperty("MaxRealtimePriority", 'i', &maxPriority, why) ||
            !GetProperty("RTTimeUSecMax", 'x', &rttimeMax, why))
            return false;
        if (maxPriority < 1) {
            why = "grants no real-time priority";
            return false;
        }
        // Has to come before the cast to the unsigned rlim_t: -1 would become RLIM_INFINITY and
        // lower nothing.
        if (rttimeMax <= 0) {
            why = "RTTimeUSecMax " + std::to_string(rttimeMax);
            return false;
        }
        // The service refuses a process whose real-time thread could lock a
        // core for longer than it allows.
        if (!LimitRealtimeCpu(static_cast<rlim_t>(rttimeMax), why)) return false;

        // A wanted 20 against a maximum of 15 asks for 15. The check for a maximum below 1 keeps
        // the range valid, as std::clamp requires.
        const std::uint32_t priority =
            static_cast<std::uint32_t>(std::clamp(options_.priority, 1, int{maxPriority}));
        BusError error;
        sd_bus_message* reply = nullptr;
        if (!SetCallTimeout(why)) return false;
        // The arguments are variadic and read by the signature "tu", so they must be exactly a
        // 64-bit and a 32-bit unsigned integer.
        const int r =
            sd_bus_call_method(bus_.get(), kRtkitName, kRtkitPath, kRtkitName, "MakeThreadRealtime",
                               &error.e, &reply, "tu", static_cast<std::uint64_t>(tid), priority);
        // Done before the result is checked, so both outcomes release the reply; unref accepts the
        // null a failed call leaves.
        sd_bus_message_unref(reply);
        if (r < 0) {
            why = CallFailure("MakeThreadRealtime", r, error);
            return false;
        }
        granted = static_cast<int>(priority);
        return true;
    }

  private:
    // Clamped at zero because the result is unsigned: a passed deadline would otherwise wrap into
    // an enormous wait.
    std::uint64_t RemainingUsec() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - steady_clock::now());
        return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
    }

    std::string NoAnswer() const {
        return "no answer within " + std::to_string(options_.busTimeout.count()) + " ms";
    }

    bool Connect(std::string& why) {
        sd_bus* raw = nullptr;
        int r = 0;
        if (options_.busAddress.empty()) {
            r = sd_bus_open_system(&raw);
        } else if ((r = sd_bus_new(&raw)) >= 0) {
            // The address and the client flag have to be set before the start. The flag makes
            // sd-bus send the Hello message a message bus expects from its clients.
            if ((r = sd_bus_set_address(raw, options_.busAddress.c_str())) >= 0 &&
                (r = sd_bus_set_bus_client(raw, 1)) >= 0)
                r = sd_bus_start(raw);
        }
        // Ownership is taken before the error check, so a half-built connection is released on
        // failure too.
        bus_.reset(raw);
        if (r < 0) {
            why = (options_.busAddress.empty() ? "no system bus (" : "no bus (") + ErrnoName(-r) +
                  ")";
            return false;
        }
        // sd-bus finishes authentication and Hello inside its first call, with
        // its own time-out of 90 s for a bus that accepted the connection but
        // does not answer: drive the set-up here, against our deadline.
        while ((r = sd_bus_is_ready(bus_.get())) == 0) {
            r = sd_bus_process(bus_.get(), nullptr);
            if (r < 0) break;
            // A positive result means progress was made and more may be queued, so the loop
            // processes again; only 0 leads to the wait.
            if (r > 0) continue;
            const std::uint64_t left = RemainingUsec();
            if (left == 0) {
                why = NoAnswer();
                return false;
            }
            // Running out of time here is not an error: it returns 0, and a following round that
            // still finds the bus not ready and no time left reports NoAnswer.
            r = sd_bus_wait(bus_.get(), left);
            if (r < 0) break;
        }
        // Readiness check, processing and waiting all report failure as a negative r, so one test
        // covers them.
        if (r < 0) {
            why = "bus connection failed (" + ErrnoName(-r) + ")";
            return false;
        }
        return true;
    }

    // Runs before each bus call, so that a call gets only what the earlier steps left: of 1000 ms
    // with 300 spent, the next may take 700.
    bool SetCallTimeout(std::string& why) {
        const std::uint64_t left = RemainingUsec();
        // A time-out of 0 would mean sd-bus's default of 25 s.
        if (left == 0 || sd_bus_set_method_call_timeout(bus_.get(), left) < 0) {
            why = NoAnswer();
            return false;
        }
        return true;
    }

    bool GetProperty(const char* name, char type, void* value, std::string& why) {
        if (!SetCallTimeout(why)) return false;
        BusError error;
        const int r = sd_bus_get_property_trivial(bus_.get(), kRtkitName, kRtkitPath, kRtkitName,
                                                  name, &error.e, type, value);
        if (r < 0) {
            why = CallFailure(name, r, error);
            return false;
        }
        return true;
    }

    // Prefers the D-Bus error's name and message, and falls back to the errno name. The time-out
    // is tested first, so that it reads like "MakeThreadRealtime: no answer within 1000 ms".
    std::string CallFailure(const char* what, int r, const BusError& error) const {
        if (r == -ETIMEDOUT) return what + std::string(": ") + NoAnswer();
        std::string text = what + std::string(": ");
        if (sd_bus_error_is_set(&error.e)) {
            text += error.e.name;
            if (error.e.message && *error.e.message) text += std::string(": ") + error.e.message;
        } else {
            text += ErrnoName(-r);
        }
        return text;
    }

    // RLIMIT_RTTIME counts microseconds, as the service's maximum does, so nothing is converted.
    // The limit belongs to the whole process, and an unprivileged process cannot raise a lowered
    // hard limit again.
    static bool LimitRealtimeCpu(rlim_t maxUsec, std::string& why) {
        rlimit limit{};
        if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
            why = "getrlimit RLIMIT_RTTIME: " + ErrnoName(errno);
            return false;
        }
        // Never raise a limit someone set lower; RLIM_INFINITY is the largest value.
        limit.rlim_max = std::min(limit.rlim_max, maxUsec);
        // A soft limit above the hard one would make setrlimit fail. With a maximum of 200000,
        // unlimited values both become 200000, while a soft limit of 100000 stays.
        limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            why = "setrlimit RLIMIT_RTTIME: " + ErrnoName(errno);
            return false;
        }
        return true;
    }

    // A reference, not a copy: the options must outlive the client.
    const RealtimeOptions& options_;
    // On the steady clock, so setting the system time neither shortens nor stretches the wait.
    const steady_clock::time_point deadline_;
    BusPtr bus_;
};

}  // namespace

// When no way works, the grant stays kNone with priority 0; with both ways switched off the detail
// is empty as well.
RealtimeResult MakeCurrentThreadRealtime(const RealtimeOptions& options) {
    RealtimeResult result;
    std::string why;
    int granted = 0;
    if (options.tryDirect) {
        if (TryDirect(options.priority, granted, why)) {
            result.grant = RealtimeGrant::kDirect;
            result.priority = granted;
            return result;
        }
        Append(result.detail, why);
    }
    if (options.tryRealtimeKit) {
        why.clear();
        // The client is a temporary, so its bus connection closes as soon as the condition is
        // evaluated, whether or not the grant succeeded.
        if (RealtimeKitClient(options).Grant(gettid(), granted, why)) {
            result.grant = RealtimeGrant::kRealtimeKit;
            result.priority = granted;
            return result;
        }
        Append(result.detail, "RealtimeKit: " + why);
    }
    return result;
}

const char* RealtimeGrantName(RealtimeGrant grant) {
    switch (grant) {
        case RealtimeGrant::kDirect:
            return "SCHED_FIFO";
        case RealtimeGrant::kRealtimeKit:
            return "RealtimeKit";
        // Listed by name instead of under a default, so a compiler that warns of unhandled
        // enumerators can point here when one is added.
        case RealtimeGrant::kMmcss:  // Windows only
        case RealtimeGrant::kTimeCritical:
        case RealtimeGrant::kTimeCriticalMmcss:
        case RealtimeGrant::kNone:
            break;
    }
    return "normal priority";
}

void RevertCurrentThreadRealtime() {}

TimerResolution::TimerResolution() : granted_(true) {}
TimerResolution::~TimerResolution() = default;

// The detail can accompany a success too: "receive thread: SCHED_RR priority 20 from RealtimeKit
// (sched_setscheduler: EPERM)".
std::string DescribeRealtime(const RealtimeResult& result) {
    std::string line = "receive thread: ";
    switch (result.grant) {
        case RealtimeGrant::kDirect:
            line += "SCHED_FIFO priority " + std::to_string(result.priority);
            break;
        case RealtimeGrant::kRealtimeKit:
            // The service grants round-robin scheduling, not FIFO.
            line += "SCHED_RR priority " + std::to_string(result.priority) + " from RealtimeKit";
            break;
        case RealtimeGrant::kMmcss:  // Windows only
        case RealtimeGrant::kTimeCritical:
        case RealtimeGrant::kTimeCriticalMmcss:
        case RealtimeGrant::kNone:
            line += RealtimeGrantName(result.grant);
            break;
    }
    if (!result.detail.empty()) line += " (" + result.detail + ")";
    return line;
}

// The value is in nanoseconds, and 1 is the smallest usable: 0 would restore the thread's default
// slack.
bool SetMinimalTimerSlack() { return prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }

}  // namespace vpdiag
