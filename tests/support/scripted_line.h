// A transport whose other end is the test: it records what the tester writes,
// echoes it as the K-line does, and lets a responder put the unit's answers
// into the tester's input, now or at a given time of the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "clock/clock.h"
#include "port/com_port.h"
#include "port/stop_event.h"
#include "port/transport.h"

namespace vpdiag::testing {

struct ScriptedLine {
    struct Arrival {
        Clock::time_point at;  // the byte can be read from this time on
        std::uint8_t byte;
    };

    // The clock that decides when a byte has arrived; none: every byte at once.
    explicit ScriptedLine(Clock* clock = nullptr) : clock(clock) {}

    Clock* const clock;
    std::mutex mutex;
    std::deque<Arrival> input;                  // bytes on their way to the tester, in order
    std::vector<std::uint8_t> written;          // everything the tester wrote
    std::vector<Clock::time_point> writeTimes;  // when, by the clock
    std::vector<bool> breaks;                   // PortBreak calls in order
    std::vector<std::size_t> readSizes;         // n of every Read call
    int purges = 0;
    bool echo = true;
    // What the port answers when asked to clear DTR and RTS (0: cleared).
    int modemLinesRefused = 0;
    // Late echoes: the echo of the tester's written byte number i (from 0)
    // arrives lateEcho[i] after it was written. Bytes never overtake each
    // other, so everything behind it on the line waits as long.
    std::map<std::size_t, Clock::duration> lateEcho;
    // Called (without the lock) after each written byte has been echoed.
    std::function<void(std::uint8_t)> onWrite;

    Clock::time_point Now() const { return clock ? clock->Now() : Clock::time_point{}; }

    void Push(std::initializer_list<std::uint8_t> bytes) { PushAt(Clock::time_point{}, bytes); }
    void Push(std::uint8_t b) { Push({b}); }
    // Bytes that arrive at `at` (and not before the bytes pushed earlier).
    void PushAt(Clock::time_point at, std::initializer_list<std::uint8_t> bytes) {
        std::lock_guard lock(mutex);
        for (std::uint8_t b : bytes) input.push_back({at, b});
    }
    // The bytes that have arrived by now.
    std::size_t Waiting() {
        std::lock_guard lock(mutex);
        return ArrivedLocked();
    }
    std::vector<std::uint8_t> Written() {
        std::lock_guard lock(mutex);
        return written;
    }
    std::size_t Reads() {
        std::lock_guard lock(mutex);
        return readSizes.size();
    }

    std::size_t ArrivedLocked() const {
        const Clock::time_point now = Now();
        std::size_t n = 0;
        while (n < input.size() && input[n].at <= now) ++n;
        return n;
    }
};

class ScriptedTransport : public Transport {
  public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedLine> line) : line_(std::move(line)) {}
    // The scripted line raises no receive events: the tests drive the link
    // themselves. A receive thread only waits here until the port closes.
    InputWait WaitForInput(const StopEvent& stop) override {
        stop.Wait();
        return InputWait::kStopped;
    }
    std::size_t BytesWaiting() override { return line_->Waiting(); }
    std::size_t Read(std::uint8_t* buf, std::size_t n) override {
        std::lock_guard lock(line_->mutex);
        line_->readSizes.push_back(n);
        const std::size_t arrived = line_->ArrivedLocked();
        std::size_t got = 0;
        while (got < n && got < arrived) {
            buf[got++] = line_->input.front().byte;
            line_->input.pop_front();
        }
        return got;
    }
    void Write(const std::uint8_t* buf, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            {
                std::lock_guard lock(line_->mutex);
                const auto late = line_->lateEcho.find(line_->written.size());
                const Clock::time_point at = late == line_->lateEcho.end()
                                                 ? Clock::time_point{}
                                                 : line_->Now() + late->second;
                line_->written.push_back(buf[i]);
                line_->writeTimes.push_back(line_->Now());
                if (line_->echo) line_->input.push_back({at, buf[i]});
            }
            if (line_->onWrite) line_->onWrite(buf[i]);
        }
    }
    void Purge(bool input, bool) override {
        std::lock_guard lock(line_->mutex);
        ++line_->purges;
        if (input) line_->input.clear();
    }
    void Break(bool on) override {
        std::lock_guard lock(line_->mutex);
        line_->breaks.push_back(on);
    }
    int ModemLinesRefused() const override {
        std::lock_guard lock(line_->mutex);
        return line_->modemLinesRefused;
    }

  private:
    std::shared_ptr<ScriptedLine> line_;
};

inline TransportFactory ScriptedFactory(std::shared_ptr<ScriptedLine> line) {
    return [line](const std::string&, Clock&) { return std::make_unique<ScriptedTransport>(line); };
}

}  // namespace vpdiag::testing
