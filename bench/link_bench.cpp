// Runs the tool's session (termios port, receive-event thread) against the
// simulated unit on a pseudo-terminal, once for each way of waiting, and
// prints side by side:
//  - the link thread's processor time, as a share of one core, while the
//    dialogue idles in acknowledge blocks;
//  - the answer latency, from the unit putting a block byte on the line to the
//    tester's complement reaching the unit (p50, p99, p99.9, max), and the
//    same beyond the wait the protocol prescribes (the counter byte is
//    answered only after a 1 ms wait that follows its read);
//  - acknowledge blocks per second;
//  - the overshoot of WaitMs(1) on a thread set up like the link's.
//
//  - the stalls of the machine itself: how long a real-time thread that does
//    nothing but read the clock is kept off its core. Only interrupts and,
//    on a virtual machine, the host can do that; no latency above can be
//    lower than these.
//
//   link_bench [--bytes N] [--seconds S] [--busy N] [--only spin|light|ftdi|late] [--stalls S]
//              [--late MS] [--late-seconds S] [--late-percent P] [--late-seed N]
//
// --late MS adds a row in which the simulated unit's line delivers late: a
// share of the bytes the tester reads (echoes, complements, block bytes) is
// held back by up to MS ms, in order, as a busy machine or a slow adapter
// delivers them. The session runs as the window would (watchdog each second,
// a new start when it finds the dialogue stalled, a fault read every few
// seconds) and the row reports the blocks run, the dialogues the unit dropped,
// and the longest run of blocks without a drop.
//
// The rows "ftdi" and "ftdi-1ms" put the line behind an FTDI adapter's
// latency timer (16 ms, and 1 ms as Linux's low-latency flag sets it; see
// src/sim/adapter_profile.h), the link as in "light rt".
//
// --busy N keeps N threads spinning for the whole run, as a browser or a build
// would on a workshop laptop. Real-time scheduling is asked for in the "rt"
// rows, for the link thread and for the simulated unit's thread (a real unit
// does not share the computer's cores); whether it was granted is printed.
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clock/clock.h"
#include "port/com_port.h"
#include "port/realtime.h"
#include "session/session.h"
#include "sim/control_unit.h"
#include "sim/fd_line.h"
#include "support/recording_display.h"
#include "trace/writer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A unit block starts after the unit's gap; everything inside a block and the
// tester's answer come within a few milliseconds of each other.
constexpr auto kBlockStartQuiet = 30ms;

// The unit's line, timing each block byte until the tester's complement comes back.
class TimingLine : public vpsim::UnitLine {
  public:
    struct Sample {
        SteadyClock::duration latency;
        bool counter;  // the block's counter byte: answered after a prescribed 1 ms
    };

    explicit TimingLine(vpsim::UnitLine& inner) : inner_(inner) {}

    vpsim::LineEvent Next(SteadyClock::time_point deadline, std::stop_token st) override {
        vpsim::LineEvent ev = inner_.Next(deadline, st);
        if (ev.kind == vpsim::LineEvent::Kind::kByte) {
            std::lock_guard lock(m_);
            if (pending_ && ev.byte == static_cast<std::uint8_t>(pending_->byte ^ 0xFF) &&
                ev.at - pending_->at < 50ms)
                samples_.push_back({ev.at - pending_->at, pending_->counter});
            pending_.reset();
            lastEvent_ = ev.at;
        }
        return ev;
    }
    void Idle(SteadyClock::time_point deadline, std::stop_token st) override {
        inner_.Idle(deadline, st);
    }
    void Put(std::uint8_t b) override {
        inner_.Put(b);
        const auto now = SteadyClock::now();
        std::lock_guard lock(m_);
        const bool blockStart = now - lastEvent_ >= kBlockStartQuiet;
        pending_ = Pending{b, now, afterLength_};
        afterLength_ = blockStart;
        lastEvent_ = now;
    }
    bool SeesBreaks() const override { return inner_.SeesBreaks(); }

    std::size_t Count() {
        std::lock_guard lock(m_);
        return samples_.size();
    }
    std::vector<Sample> Take() {
        std::lock_guard lock(m_);
        return std::exchange(samples_, {});
    }

  private:
    struct Pending {
        std::uint8_t byte;
        SteadyClock::time_point at;
        bool counter;
    };
    vpsim::UnitLine& inner_;
    std::mutex m_;
    std::optional<Pending> pending_;
    SteadyClock::time_point lastEvent_{};
    bool afterLength_ = false;
    std::vector<Sample> samples_;
};

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Percentiles {
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
};

Percentiles Of(std::vector<SteadyClock::duration> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double p) { return Ms(v[std::min(v.size() - 1, std::size_t(p * v.size()))]); };
    return {at(0.50), at(0.99), at(0.999), Ms(v.back())};
}

double ThreadCpuSeconds(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Config {
    const char* name;
    bool spinOnly;
    bool realtime;
    bool trace = false;  // the protocol trace kept, with a live listener as the Trace window has
    // The tester's adapter (vpdiag-sim --adapter); none: the ideal line.
    const vpsim::AdapterProfile* adapter = nullptr;
};

std::string traceFolder = "/tmp/vpdiag-bench-traces";

struct Result {
    std::string grant;
    double cpuPercent = 0;
    Percentiles latency, beyond;
    std::size_t samples = 0, over2ms = 0;
    double blocksPerSecond = 0;
    Percentiles waitOvershoot;
    std::size_t wrongComplements = 0, missingComplements = 0, dropped = 0;
    std::uintmax_t traceBytes = 0;
    double traceSeconds = 0;
};

// WaitMs(1) on a thread set up as the link's is: timer slack, scheduling.
Percentiles WaitOvershoot(const Config& c) {
    std::vector<SteadyClock::duration> v;
    std::thread t([&] {
        vpdiag::SetMinimalTimerSlack();
        if (c.realtime) vpdiag::MakeCurrentThreadRealtime();
        vpdiag::SteadyClock clock(c.spinOnly);
        v.reserve(2000);
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = SteadyClock::now();
            clock.WaitMs(1);
            v.push_back(SteadyClock::now() - t0 - 1ms);
        }
    });
    t.join();
    return Of(std::move(v));
}

std::optional<Result> Run(const Config& c, std::size_t wantBytes, int ackSeconds) {
    // A unit with a long fault list, so that each request brings many bytes.
    vpsim::Scenario scenario = vpsim::DemoScenario();
    scenario.faults.clear();
    for (int i = 0; i < 30; ++i)
        scenario.faults.push_back({static_cast<std::uint8_t>(0x50 + i % 15),
                                   static_cast<std::uint8_t>(i),
                                   {1, 2, 3, 4, 5, 6}});
    scenario.faultSplit = {240};

    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::ServeOptions serve;
    serve.adapter = c.adapter;
    vpsim::FdLine fdLine(pty.Master(), serve);
    TimingLine line(fdLine);
    auto log = std::make_shared<vpsim::UnitLog>();
    // The real unit is a device of its own at the far end of the line: no load
    // on this computer delays it. In the real-time rows the simulated unit's
    // thread is made real-time as well, so that the figures time the tester,
    // not a unit that the busy threads keep waiting before it reads the answer.
    std::jthread unit([&](std::stop_token st) {
        if (c.realtime) vpdiag::MakeCurrentThreadRealtime();
        vpsim::RunUnit(line, scenario, log, st);
    });

    Result r;
    std::atomic<clockid_t> linkCpu{0};
    std::atomic<bool> haveCpu{false};
    std::mutex grantMutex;
    vpdiag::testing::RecordingDisplay ui;
    vpdiag::SteadyClock clock(c.spinOnly);
    vpdiag::Session::Options options;
    options.realtime = c.realtime;
    std::unique_ptr<vpdiag::trace::Recorder> recorder;
    std::atomic<std::size_t> traceLines{0};
    const auto traceStart = SteadyClock::now();
    if (c.trace) {
        vpdiag::trace::WriterOptions wo;
        wo.folder = traceFolder;
        recorder = std::make_unique<vpdiag::trace::Recorder>(wo, [&clock] { return clock.Now(); });
        recorder->Start();
        recorder->TraceWriter().AddListener(
            [&](const std::vector<vpdiag::trace::Line>& lines) { traceLines += lines.size(); });
        options.trace = &recorder->TraceSink();
    }
    options.onLinkThreadStart = [&] {
        clockid_t id{};
        if (::pthread_getcpuclockid(::pthread_self(), &id) == 0) {
            linkCpu = id;
            haveCpu = true;
        }
    };
    vpdiag::Session session(ui, clock, vpdiag::OpenTermiosTransport, options);
    session.Start(pty.SlavePath());  // the unit offers its synchronisation on a pty
    if (!log->WaitForSyncs(1, 30s) || !log->WaitForTesterBlocks(4, 30s)) {
        std::fprintf(stderr, "%s: no dialogue\n", c.name);
        return std::nullopt;
    }
    r.grant = c.realtime ? vpdiag::RealtimeGrantName(session.Realtime().grant) : "not asked";

    // Phase 1: the acknowledge dialogue, idling: processor time and block rate.
    std::this_thread::sleep_for(1s);
    const std::size_t before = log->TesterBlocks().size();
    const double cpu0 = haveCpu ? ThreadCpuSeconds(linkCpu) : 0;
    const auto t0 = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(ackSeconds));
    const double cpu1 = haveCpu ? ThreadCpuSeconds(linkCpu) : 0;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    r.blocksPerSecond = static_cast<double>(log->TesterBlocks().size() - before) / seconds;
    r.cpuPercent = 100.0 * (cpu1 - cpu0) / seconds;

    // Phase 2: answer latency, fault requests back to back.
    line.Take();
    const auto latencyStart = SteadyClock::now();
    session.CheckForErrors();
    while (line.Count() < wantBytes && SteadyClock::now() - latencyStart < 600s) {
        if (ui.TimerOn(vpdiag::Timer::Timer2)) {
            session.FaultDisplayTick();
            session.CheckForErrors();
        }
        std::this_thread::sleep_for(2ms);
    }
    std::vector<SteadyClock::duration> all, beyond;
    for (const TimingLine::Sample& s : line.Take()) {
        all.push_back(s.latency);
        beyond.push_back(s.counter ? std::max(s.latency - 1ms, SteadyClock::duration::zero())
                                   : s.latency);
        r.over2ms += s.latency > 2ms;
    }
    r.samples = all.size();
    r.latency = Of(std::move(all));
    r.beyond = Of(std::move(beyond));
    const auto snap = log->Get();
    r.wrongComplements = snap.wrongComplements;
    r.missingComplements = snap.missingComplements;
    r.dropped = snap.dialoguesDropped;

    session.ClosePort();
    unit.request_stop();
    if (recorder) {
        recorder->Stop();
        const auto file = recorder->TraceWriter().File();
        std::error_code ec;
        r.traceBytes = std::filesystem::file_size(file, ec);
        r.traceSeconds = std::chrono::duration<double>(SteadyClock::now() - traceStart).count();
    }
    r.waitOvershoot = WaitOvershoot(c);
    return r;
}

struct LateResult {
    double seconds = 0;
    std::size_t testerBlocks = 0, syncs = 0, dropped = 0, restarts = 0, faultReads = 0;
    std::size_t wrongComplements = 0, missingComplements = 0, longestRun = 0;
};

// The session against a unit whose line delivers late; see --late.
LateResult RunLate(unsigned maxMs, unsigned percent, std::uint32_t seed, int seconds) {
    vpsim::Scenario scenario = vpsim::DemoScenario();
    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::ServeOptions serve;
    serve.delayMaxMs = maxMs;
    serve.delayPercent = percent;
    serve.delaySeed = seed;
    vpsim::FdLine fdLine(pty.Master(), serve);
    auto log = std::make_shared<vpsim::UnitLog>();
    std::jthread unit([&](std::stop_token st) { vpsim::RunUnit(fdLine, scenario, log, st); });

    vpdiag::testing::RecordingDisplay ui;
    vpdiag::SteadyClock clock;
    vpdiag::Session session(ui, clock, vpdiag::OpenTermiosTransport, vpdiag::Session::Options{});
    session.State().PendingBlock.Set(vpdiag::kTitleAck);
    session.OpenPortNamed(pty.SlavePath());
    // As a user would: "Start communication" (the unit on a pty offers its
    // synchronisation by itself after the quiet spell), with the watchdog.
    session.StartCommunication();

    LateResult r;
    const auto start = SteadyClock::now();
    auto nextTick = start + 1s, nextRead = start + 5s, lastBlockAt = start;
    std::size_t runStart = 0, lastDropped = 0, lastBlocks = 0;
    while (SteadyClock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(10ms);
        const auto now = SteadyClock::now();
        if (ui.TimerOn(vpdiag::Timer::Timer2)) session.FaultDisplayTick();
        const auto snap = log->Get();
        if (snap.testerBlocks.size() != lastBlocks) {
            lastBlocks = snap.testerBlocks.size();
            lastBlockAt = now;
        }
        if (snap.dialoguesDropped != lastDropped) {
            lastDropped = snap.dialoguesDropped;
            r.longestRun = std::max(r.longestRun, lastBlocks - runStart);
            runStart = lastBlocks;
        }
        if (now >= nextTick) {
            nextTick += 1s;
            if (ui.TimerOn(vpdiag::Timer::timer1)) session.WatchdogTick();
            // The user presses "Start communication" again once no block
            // has come for a few seconds (the watchdog alone also stops
            // while the first block is still on its way).
            if (now - lastBlockAt > 4s) {
                ++r.restarts;
                session.StartCommunication();
                lastBlockAt = SteadyClock::now();
            }
        }
        if (now >= nextRead) {
            nextRead += 5s;
            session.CheckForErrors();
            ++r.faultReads;
        }
    }
    r.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    session.ClosePort();
    unit.request_stop();
    unit.join();
    const auto snap = log->Get();
    r.testerBlocks = snap.testerBlocks.size();
    r.syncs = snap.syncs;
    r.dropped = snap.dialoguesDropped;
    r.wrongComplements = snap.wrongComplements;
    r.missingComplements = snap.missingComplements;
    r.longestRun = std::max(r.longestRun, r.testerBlocks - runStart);
    return r;
}

// A real-time thread reads the clock without pause and records every gap
// between two readings: time in which it did not run. It spins in slices of
// 800 ms with 200 ms of sleep between them, so that the kernel's throttling
// of real-time threads (950 ms a second by default) never cuts in.
struct Stalls {
    std::string grant;
    double spunSeconds = 0;
    std::size_t over100us = 0, over1ms = 0, over2ms = 0;
    double maxMs = 0;
};

Stalls MachineStalls(int seconds) {
    Stalls r;
    std::thread t([&] {
        r.grant = vpdiag::RealtimeGrantName(vpdiag::MakeCurrentThreadRealtime().grant);
        for (int i = 0; i < seconds; ++i) {
            const auto start = SteadyClock::now();
            auto last = start;
            while (last - start < 800ms) {
                const auto now = SteadyClock::now();
                const auto gap = now - last;
                if (gap > 100us) {
                    ++r.over100us;
                    if (gap > 1ms) ++r.over1ms;
                    if (gap > 2ms) ++r.over2ms;
                    r.maxMs = std::max(r.maxMs, Ms(gap));
                }
                last = now;
            }
            r.spunSeconds += std::chrono::duration<double>(last - start).count();
            std::this_thread::sleep_for(200ms);
        }
    });
    t.join();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t wantBytes = 5000;
    int ackSeconds = 10;
    int busy = 0;
    std::string only;
    int stallSeconds = 10;
    unsigned lateMs = 0, latePercent = 10;
    std::uint32_t lateSeed = 1;
    int lateSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--bytes")) wantBytes = std::stoul(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) ackSeconds = std::stoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--busy")) busy = std::stoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        if (!std::strcmp(argv[i], "--stalls")) stallSeconds = std::stoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--late"))
            lateMs = static_cast<unsigned>(std::stoul(argv[i + 1]));
        if (!std::strcmp(argv[i], "--late-seconds")) lateSeconds = std::stoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--late-percent"))
            latePercent = static_cast<unsigned>(std::stoul(argv[i + 1]));
        if (!std::strcmp(argv[i], "--late-seed"))
            lateSeed = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    for (int i = 0; i < busy; ++i)
        burners.emplace_back([&] {
            volatile std::uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed)) x = x + 1;
        });

    const Config configs[] = {
        {"spin", true, false},
        {"spin rt", true, true},
        {"light", false, false},
        {"light rt", false, true},
        {"light rt tr", false, true, true},
        // Behind an FTDI cable's latency timer, at its default and at 1 ms.
        {"ftdi", false, true, false, vpsim::FindAdapterProfile("ftdi")},
        {"ftdi-1ms", false, true, false, vpsim::FindAdapterProfile("ftdi-1ms")},
    };
    std::vector<std::pair<const Config*, Result>> results;
    for (const Config& c : configs) {
        if (!only.empty() && std::string(c.name).rfind(only, 0) != 0) continue;
        std::fprintf(stderr, "running %s ...\n", c.name);
        if (only == "late") continue;
        if (auto r = Run(c, wantBytes, ackSeconds)) results.emplace_back(&c, *r);
    }
    std::optional<LateResult> late;
    if (lateMs > 0) {
        std::fprintf(stderr, "running late (up to %u ms on %u%% of the bytes) for %d s ...\n",
                     lateMs, latePercent, lateSeconds);
        late = RunLate(lateMs, latePercent, lateSeed, lateSeconds);
    }
    std::optional<Stalls> stalls;
    if (stallSeconds > 0) {
        std::fprintf(stderr, "measuring the machine's own stalls ...\n");
        stalls = MachineStalls(stallSeconds);
    }
    stop = true;
    for (auto& t : burners) t.join();

    std::printf("%d busy threads, %zu unit bytes timed, %d s of acknowledge dialogue per row\n\n",
                busy, wantBytes, ackSeconds);
    std::printf("%-9s %-28s %6s %8s | %-33s | %-33s | %6s | %-24s\n", "waits", "scheduling",
                "cpu %", "blocks/s", "latency ms p50/p99/p99.9/max",
                "beyond prescribed p50/p99/p99.9/max", ">2ms", "WaitMs(1) over us p50/p99/max");
    for (const auto& [c, r] : results) {
        std::printf(
            "%-9s %-28s %6.1f %8.2f | %6.3f %6.3f %6.3f %7.3f | %6.3f %6.3f %6.3f %7.3f | %6zu | "
            "%6.0f %6.0f %8.0f\n",
            c->name, r.grant.c_str(), r.cpuPercent, r.blocksPerSecond, r.latency.p50, r.latency.p99,
            r.latency.p999, r.latency.max, r.beyond.p50, r.beyond.p99, r.beyond.p999, r.beyond.max,
            r.over2ms, r.waitOvershoot.p50 * 1000, r.waitOvershoot.p99 * 1000,
            r.waitOvershoot.max * 1000);
    }
    for (const auto& [c, r] : results)
        if (c->trace)
            std::printf("\n%s: trace file %ju bytes over %.1f s = %.0f KiB per minute\n", c->name,
                        r.traceBytes, r.traceSeconds, r.traceBytes / r.traceSeconds * 60 / 1024);
    if (stalls)
        std::printf(
            "\nthe machine's own stalls: a thread (%s) reading the clock for %.1f s was kept off "
            "its core %zu times over 0.1 ms, %zu over 1 ms, %zu over 2 ms, longest %.3f ms\n",
            stalls->grant.c_str(), stalls->spunSeconds, stalls->over100us, stalls->over1ms,
            stalls->over2ms, stalls->maxMs);
    if (late)
        std::printf(
            "\nlate line (up to %u ms on %u%% of the bytes, seed %u), %.0f s: %zu tester blocks, "
            "%zu fault reads, %zu dialogues begun, %zu dropped by the unit, %zu new starts; "
            "longest run without a drop %zu blocks; the unit saw %zu wrong / %zu missing "
            "complements\n",
            lateMs, latePercent, lateSeed, late->seconds, late->testerBlocks, late->faultReads,
            late->syncs, late->dropped, late->restarts, late->longestRun, late->wrongComplements,
            late->missingComplements);
    std::printf("\nthe unit saw (wrong / missing complements, dialogues dropped):");
    for (const auto& [c, r] : results)
        std::printf("  %s %zu/%zu/%zu", c->name, r.wrongComplements, r.missingComplements,
                    r.dropped);
    std::printf("\n");
    return 0;
}
