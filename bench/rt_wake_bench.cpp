// How late a thread wakes from an absolute-deadline clock_nanosleep, the sleep
// of the link's waits, at normal priority (with the default timer slack and
// with the slack at 1 ns) and under the real-time policy the receive thread
// gets, while busy threads load the cores. Prints the overshoot past each
// deadline, side by side; the spin margin of the clock has to cover it.
//
//   rt_wake_bench [--count N] [--period-us P] [--busy N] [--priority P]
//
// --busy defaults to one spinning thread per core. Run as root, or with an
// RLIMIT_RTPRIO, or on a desktop with RealtimeKit, for the real-time column.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "port/realtime.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int count = 5000;
    long periodUs = 1000;
    int busy = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int priority = 20;
};

enum class Mode { kNormal, kMinimalSlack, kRealtime };

struct Run {
    std::vector<double> overshootUs;  // sorted
    vpdiag::RealtimeResult grant;
};

Run Measure(const Settings& s, Mode mode) {
    Run run;
    std::thread t([&] {
        if (mode != Mode::kNormal) vpdiag::SetMinimalTimerSlack();
        if (mode == Mode::kRealtime) {
            vpdiag::RealtimeOptions options;
            options.priority = s.priority;
            run.grant = vpdiag::MakeCurrentThreadRealtime(options);
        }
        // The tool's clock without its spin margin: the bare absolute-deadline
        // sleep, whose lateness is what the margin has to cover.
        vpdiag::SteadyClock sleeper(false, std::chrono::microseconds{0});
        const auto period = std::chrono::microseconds(s.periodUs);
        run.overshootUs.reserve(static_cast<std::size_t>(s.count));
        Clock::time_point deadline = Clock::now() + period;
        for (int i = 0; i < s.count; ++i) {
            sleeper.SleepUntil(deadline);
            const Clock::time_point woke = Clock::now();
            run.overshootUs.push_back(
                std::chrono::duration<double, std::micro>(woke - deadline).count());
            // Deadlines follow one another as the link's do; after a wake-up
            // later than a whole period the next one starts from now.
            deadline += period;
            if (deadline <= woke) deadline = woke + period;
        }
    });
    t.join();
    std::sort(run.overshootUs.begin(), run.overshootUs.end());
    return run;
}

double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

bool ParseArgs(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const long v = std::strtol(argv[++i], nullptr, 10);
        if (a == "--count" && v > 0)
            s.count = static_cast<int>(v);
        else if (a == "--period-us" && v > 0)
            s.periodUs = v;
        else if (a == "--busy" && v >= 0)
            s.busy = static_cast<int>(v);
        else if (a == "--priority" && v > 0)
            s.priority = static_cast<int>(v);
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!ParseArgs(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: rt_wake_bench [--count N] [--period-us P] [--busy N] "
                     "[--priority P]\n");
        return 2;
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < s.busy; ++i)
        busy.emplace_back([&] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });

    const Run normal = Measure(s, Mode::kNormal);
    const Run slack = Measure(s, Mode::kMinimalSlack);
    const Run rt = Measure(s, Mode::kRealtime);
    stop = true;
    for (auto& t : busy) t.join();

    std::printf(
        "clock_nanosleep(TIMER_ABSTIME) overshoot, %d wake-ups every %ld us, %d busy "
        "thread(s), %u cores\n",
        s.count, s.periodUs, s.busy, std::thread::hardware_concurrency());
    std::printf("real-time column: %s\n\n", vpdiag::DescribeRealtime(rt.grant).c_str());
    std::printf("%-8s %14s %14s %14s\n", "us", "normal", "slack 1 ns",
                vpdiag::RealtimeGrantName(rt.grant.grant));
    const struct {
        const char* name;
        double q;
    } rows[] = {{"p50", 0.5}, {"p99", 0.99}, {"p99.9", 0.999}, {"max", 1.0}};
    for (const auto& row : rows)
        std::printf("%-8s %14.1f %14.1f %14.1f\n", row.name, Quantile(normal.overshootUs, row.q),
                    Quantile(slack.overshootUs, row.q), Quantile(rt.overshootUs, row.q));
    return 0;
}
