#include "session/adapter_check.h"

#include <chrono>

#include "port/errors.h"

namespace vpdiag {

namespace {

using namespace std::chrono_literals;

// Eight bytes (the test bytes four times over), each waited for up to
// 100 ms, with pauses that differ so that the echoes meet a latency timer
// at different points of its period.
constexpr int kRounds = 4;
constexpr auto kEchoWait = 100ms;
constexpr auto kBreakLength = 5ms;  // far short of a wake-up's 200 ms

Clock::duration Pause(int i) { return std::chrono::milliseconds(3 + (i * 7) % 17); }

}  // namespace

AdapterCheck CheckAdapter(const std::string& portName, const TransportFactory& factory,
                          Clock& clock) {
    AdapterCheck r;
    r.port = portName;
    std::unique_ptr<Transport> t;
    try {
        t = factory(portName, clock);
    } catch (const SerialError& e) {
        r.openError = e.what();
        r.openErrorCode = e.code();
        return r;
    }
    r.opened = true;
    r.driver = AdapterDriverName(portName);
    r.latencyTimerMs = FtdiLatencyTimerMs(portName);
    r.lowLatency = t->LowLatencyState();
    try {
        t->Purge(true, true);
        std::uint8_t bytes[2 * kRounds];
        for (int i = 0; i < 2 * kRounds; ++i) bytes[i] = kEchoTestBytes[i % 2];
        EchoTestLine line;
        line.write = [&](std::uint8_t b) { t->Write(&b, 1); };
        line.read = [&](std::uint8_t* buf, std::size_t n) { return t->Read(buf, n); };
        r.echo = RunEchoTest(line, clock, bytes, kEchoWait, Pause);
    } catch (const SerialError& e) {
        r.openError = e.what();
        r.openErrorCode = e.code();
    }
    try {
        t->Break(true);
        clock.SleepUntil(clock.Now() + kBreakLength);
        t->Break(false);
        r.breakResult = AdapterCheck::Break::kAccepted;
    } catch (const SerialError& e) {
        r.breakResult = AdapterCheck::Break::kRefused;
        r.breakError = e.code();
    }
    try {
        // An adapter that reads its own break back leaves a 0x00.
        clock.SleepUntil(clock.Now() + 20ms);
        t->Purge(true, true);
    } catch (const SerialError&) {
    }
    t.reset();  // closed: the low-latency flag goes back as it was

    if (!r.echo.Heard())
        r.verdict = AdapterCheck::Verdict::kNoEcho;
    else if (!r.echo.equal)
        r.verdict = AdapterCheck::Verdict::kWrongEcho;
    // One late echo may be this computer's own hiccup; a latency timer
    // holds most of them.
    else if (r.echo.LaterThan(kSlowEchoMs) >= 2)
        r.verdict = AdapterCheck::Verdict::kSlow;
    else
        r.verdict = AdapterCheck::Verdict::kWorking;
    // A latency timer holds every lone byte for part of its period: the
    // echoes come late, and spread over that period.
    r.latencyTimer = r.verdict == AdapterCheck::Verdict::kSlow && r.echo.MedianMs() >= 2.0;
    return r;
}

}  // namespace vpdiag
