// Hearing the adapter's echo before any wake-up: bytes written one at a time,
// each echo read back and timed. The adapter check and the session's look at
// a wake-up that found no answer both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "clock/clock.h"

namespace vpdiag {

// The bytes written to hear the echo. A sleeping unit listens for nothing
// but its wake-up (the break pattern, or on some units a quiet spell): plain
// bytes do not wake it and it does not answer them. Neither byte is one of
// the unit's synchronisation (0x55 0x8C 0x51) or the tester's answer to it
// (0xAE), so a unit already talking is not answered by mistake. 0xA5 and
// 0x5A are each other's complement, every bit flips between them, and a
// wrong rate or a lost parity bit shows as an echo that differs.
inline constexpr std::uint8_t kEchoTestBytes[2] = {0xA5, 0x5A};

struct EchoTestResult {
    int written = 0;
    int echoed = 0;                // echoes read back within the wait
    bool equal = true;             // every echo read equals its byte
    std::vector<double> delaysMs;  // from each write to its echo
    bool Heard() const { return echoed > 0; }
    double MedianMs() const;
    double MaxMs() const;
    int LaterThan(double ms) const;  // echoes that took longer
};

struct EchoTestLine {
    std::function<void(std::uint8_t)> write;
    // At most n bytes waiting now; never waits.
    std::function<std::size_t(std::uint8_t*, std::size_t)> read;
};

// Writes each of `bytes` and reads its echo back, looking every millisecond
// for up to `wait`; after `pause(i)` more the next goes. Stops at the first
// byte without an echo when `stopWhenSilent`.
EchoTestResult RunEchoTest(const EchoTestLine& line, Clock& clock,
                           std::span<const std::uint8_t> bytes, Clock::duration wait,
                           const std::function<Clock::duration(int)>& pause = {},
                           bool stopWhenSilent = true);

}  // namespace vpdiag
