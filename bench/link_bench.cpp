// Drives the tester's link (termios port, receive-event thread) against the
// simulated unit on a pseudo-terminal and prints:
//  - the tester's answer latency, from the unit putting a block byte on the
//    line to the tester's complement reaching the unit, over N bytes;
//  - acknowledge blocks per second against the floor that the line speed and
//    the tester's prescribed waits allow.
//
//   link_bench [--bytes N] [--seconds S] [--trace DIR [--listener]]
//
// --trace keeps the protocol trace in DIR, --listener adds a live listener
// that copies every line as the Trace window would; the CPU time of each
// phase (tester and unit together) and the trace's growth are printed too.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kline/link.h"
#include "sim/control_unit.h"
#include "sim/fd_line.h"
#include "support/recording_display.h"
#include "trace/writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The unit's line, timing each block byte until the tester's complement comes back.
class TimingLine : public vpsim::UnitLine {
  public:
    explicit TimingLine(vpsim::UnitLine& inner) : inner_(inner) {}

    vpsim::LineEvent Next(Clock::time_point deadline, std::stop_token st) override {
        vpsim::LineEvent ev = inner_.Next(deadline, st);
        if (ev.kind == vpsim::LineEvent::Kind::kByte) {
            std::lock_guard lock(m_);
            if (pending_ && ev.byte == static_cast<std::uint8_t>(pending_->first ^ 0xFF) &&
                ev.at - pending_->second < 50ms)
                samples_.push_back(ev.at - pending_->second);
            pending_.reset();
        }
        return ev;
    }
    void Idle(Clock::time_point deadline, std::stop_token st) override {
        inner_.Idle(deadline, st);
    }
    void Put(std::uint8_t b) override {
        inner_.Put(b);
        std::lock_guard lock(m_);
        pending_.emplace(b, Clock::now());
    }
    bool SeesBreaks() const override { return inner_.SeesBreaks(); }

    std::size_t Count() {
        std::lock_guard lock(m_);
        return samples_.size();
    }
    std::vector<Clock::duration> Take() {
        std::lock_guard lock(m_);
        return std::exchange(samples_, {});
    }

  private:
    vpsim::UnitLine& inner_;
    std::mutex m_;
    std::optional<std::pair<std::uint8_t, Clock::time_point>> pending_;
    std::vector<Clock::duration> samples_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system CPU time of the whole process, in ms.
double CpuMs() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t wantBytes = 10000;
    int ackSeconds = 20;
    std::string traceDir;
    bool listener = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--listener")) listener = true;
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--bytes")) wantBytes = std::stoul(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) ackSeconds = std::stoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--trace")) traceDir = argv[i + 1];
    }

    // A unit with a long fault list, so that each request brings many bytes.
    vpsim::Scenario scenario = vpsim::DemoScenario();
    scenario.faults.clear();
    for (int i = 0; i < 30; ++i)
        scenario.faults.push_back({static_cast<std::uint8_t>(0x50 + i % 15),
                                   static_cast<std::uint8_t>(i),
                                   {1, 2, 3, 4, 5, 6}});
    scenario.faultSplit = {240};

    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::FdLine fdLine(pty.Master(), vpsim::ServeOptions{});
    TimingLine line(fdLine);
    auto log = std::make_shared<vpsim::UnitLog>();
    std::jthread unit([&](std::stop_token st) { vpsim::RunUnit(line, scenario, log, st); });

    vpdiag::SharedState st;
    vpdiag::testing::RecordingDisplay ui;
    vpdiag::ComPort com;
    vpdiag::Link link{st, com, ui};
    std::optional<vpdiag::trace::Recorder> recorder;
    std::atomic<std::size_t> heardLines{0};
    if (!traceDir.empty()) {
        vpdiag::trace::WriterOptions options;
        options.folder = traceDir;
        recorder.emplace(options);
        if (listener)
            recorder->TraceWriter().AddListener([&](const std::vector<vpdiag::trace::Line>& lines) {
                std::vector<std::string> copy;
                for (const auto& l : lines) copy.push_back(l.text);
                heardLines += copy.size();
            });
        recorder->Start();
        link.trace = &recorder->TraceSink();
        std::printf("tracing to %s%s\n", recorder->TraceWriter().File().c_str(),
                    listener ? " with a live listener" : "");
    }
    com.SetOnRxChar([&](std::size_t n) { vpdiag::Rx(link, n); });
    com.SetPort(pty.SlavePath());
    st.PendingBlock.Set(vpdiag::kTitleAck);
    com.PortOpen();
    com.PortPurge(true, true);
    st.SyncWindow.SetCount(3);  // the unit offers its synchronisation by itself on a pty

    if (!log->WaitForSyncs(1, 30s)) {
        std::fprintf(stderr, "no synchronisation\n");
        return 1;
    }
    std::printf("linked on %s\n", pty.SlavePath().c_str());

    // Phase 1: answer latency, fault requests back to back.
    log->WaitForTesterBlocks(4, 30s);
    line.Take();
    const auto latencyStart = Clock::now();
    const double cpu1 = CpuMs();
    vpdiag::Button4Click(link);
    while (line.Count() < wantBytes && Clock::now() - latencyStart < 600s) {
        if (ui.TimerOn(vpdiag::Timer::Timer2)) {
            vpdiag::Timer2Timer(link);
            vpdiag::Button4Click(link);
        }
        std::this_thread::sleep_for(2ms);
    }
    std::vector<Clock::duration> samples = line.Take();
    const double latencyCpuMs = CpuMs() - cpu1;
    const double latencySeconds =
        std::chrono::duration<double>(Clock::now() - latencyStart).count();
    std::sort(samples.begin(), samples.end());
    auto pct = [&](double p) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()))];
    };
    std::printf(
        "answer latency over %zu unit bytes: p50 %.3f ms  p99 %.3f ms  p99.9 %.3f ms  max %.3f "
        "ms\n",
        samples.size(), Ms(pct(0.50)), Ms(pct(0.99)), Ms(pct(0.999)), Ms(samples.back()));
    std::size_t over2 = 0;
    for (auto d : samples) over2 += d > 2ms;
    std::printf("  %zu of them over 2 ms; CPU %.1f ms per second\n", over2,
                latencyCpuMs / latencySeconds);

    // Phase 2: acknowledge blocks per second.
    // Let the last fault answer run out first.
    const auto settle = Clock::now() + 30s;
    while ((st.FaultMode || st.PendingBlock.Copy().bytes[0] != vpdiag::kTitleAck) &&
           Clock::now() < settle)
        std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(1s);
    const std::size_t before = log->TesterBlocks().size();
    auto traceSize = [&]() -> std::uintmax_t {
        std::error_code ec;
        return recorder ? std::filesystem::file_size(recorder->TraceWriter().File(), ec) : 0;
    };
    const std::uintmax_t trace0 = traceSize();
    const auto t0 = Clock::now();
    const double cpu2 = CpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(ackSeconds));
    const std::size_t blocks = log->TesterBlocks().size() - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double ackCpuMs = CpuMs() - cpu2;
    std::this_thread::sleep_for(20ms);  // the writer's last period
    const std::uintmax_t trace1 = traceSize();

    // Floor for one round, the unit's 03 cc 09 03 and the tester's answer:
    // the unit's block up to its last complement is 6 bytes on the line (length,
    // counter and title, each with its complement); then the tester's 50 ms wait,
    // which the unit's end byte travels within; then the tester's block, 4 bytes
    // and 3 complements; then the 10 reads of 1 ms after the tester's end byte,
    // or the unit's own gap before its next block when that is longer.
    const double byteMs = 11.0 / 9600.0 * 1000.0;
    const double testerFloorMs = 6 * byteMs + 50 + 7 * byteMs + 10;
    const double unitGapMs = Ms(scenario.timing.blockGap);
    const double withGapMs = 6 * byteMs + 50 + 7 * byteMs + std::max(10.0, unitGapMs);
    std::printf(
        "acknowledge dialogue: %zu blocks in %.1f s = %.2f blocks/s; CPU %.1f ms per second\n",
        blocks, seconds, blocks / seconds, ackCpuMs / seconds);
    if (recorder)
        std::printf("trace: %ju bytes in the acknowledge dialogue = %.0f KiB per minute\n",
                    trace1 - trace0, (trace1 - trace0) / 1024.0 * 60.0 / seconds);
    std::printf(
        "floor: %.2f blocks/s by the line and the tester's waits (%.1f ms a block), "
        "%.2f blocks/s with the unit's %.0f ms gap (%.1f ms)\n",
        1000.0 / testerFloorMs, testerFloorMs, 1000.0 / withGapMs, unitGapMs, withGapMs);
    const auto snap = log->Get();
    std::printf("unit saw %zu wrong and %zu missing complements, %zu dialogues dropped\n",
                snap.wrongComplements, snap.missingComplements, snap.dialoguesDropped);

    com.PortClose();
    if (recorder) {
        recorder->Stop();
        std::printf("trace file %s: %ju bytes", recorder->TraceWriter().File().c_str(),
                    traceSize());
        if (listener) std::printf(", %zu lines heard live", heardLines.load());
        std::printf("\n");
    }
    unit.request_stop();
    return 0;
}
