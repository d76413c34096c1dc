// A small tester of its own for the simulated unit: wake-up, synchronisation,
// and both directions of the block handshake, with every wait hang-guarded.
// It reads its own echo after every byte it writes, as on the K-line.
//
// Given a LockstepClock it waits on that virtual time, as a participant
// beside the unit (the in-process line); without one it polls its descriptor
// in real time (a pseudo-terminal, which carries no wake-up).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "clock/lockstep_clock.h"

namespace simtest {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Long enough for a loaded machine; only a hang makes a test wait this long.
inline constexpr Ms kGuard = 5000ms;

struct Block {
    std::uint8_t length = 0;
    std::uint8_t counter = 0;
    std::uint8_t title = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t end = 0;
};

class MiniTester {
  public:
    MiniTester(int rxFd, std::function<void(std::uint8_t)> write,
               std::function<void(bool)> setBreak = {}, vpdiag::LockstepClock* clock = nullptr)
        : rx_(rxFd), write_(std::move(write)), break_(std::move(setBreak)), clock_(clock) {}

    std::optional<std::uint8_t> ReadByte(Ms wait = kGuard) {
        if (clock_) {
            std::uint8_t b;
            if (clock_->WaitUntil(clock_->Now() + wait, [&] { return ::read(rx_, &b, 1) == 1; }))
                return b;
            return std::nullopt;
        }
        auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::uint8_t b;
            if (::read(rx_, &b, 1) == 1) return b;
            auto left = std::chrono::duration_cast<Ms>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{rx_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
    }

    // Writes one byte and takes its echo back; false when the echo is wrong or missing.
    bool Write(std::uint8_t b) {
        write_(b);
        auto echo = ReadByte();
        EXPECT_EQ(echo, std::optional<std::uint8_t>(b)) << "echo of " << int(b);
        return echo == b;
    }

    // The tester's wake-up: 200 ms break, 200 ms released, 500 ms break.
    // Only on virtual time: a line with breaks is the in-process one.
    void WakeUp() {
        ASSERT_NE(clock_, nullptr) << "the wake-up keeps its times on the virtual clock";
        break_(true);
        clock_->WaitMs(200);
        break_(false);
        clock_->WaitMs(200);
        break_(true);
        clock_->WaitMs(500);
        break_(false);
    }

    // Expects 0x55 0x8C 0x51 and answers 0xAE.
    bool Synchronise() {
        if (!ExpectSyncBytes()) return false;
        return Write(0xAE);
    }
    bool ExpectSyncBytes() {
        for (std::uint8_t want : {0x55, 0x8C, 0x51}) {
            auto b = ReadByte();
            EXPECT_EQ(b, std::optional<std::uint8_t>(want));
            if (b != want) return false;
        }
        return true;
    }

    // Receives one unit block, answering every byte but the end byte with its
    // complement. nullopt when a byte did not come within `wait`.
    std::optional<Block> ReceiveBlock(Ms wait = kGuard) {
        Block blk;
        auto next = [&](bool answer) -> std::optional<std::uint8_t> {
            auto b = ReadByte(wait);
            if (b && answer && !Write(static_cast<std::uint8_t>(*b ^ 0xFF))) return std::nullopt;
            return b;
        };
        auto len = next(true);
        if (!len) return std::nullopt;
        blk.length = *len;
        auto counter = next(true);
        if (!counter) return std::nullopt;
        blk.counter = *counter;
        for (int k = 0; k + 2 < blk.length; ++k) {
            auto b = next(true);
            if (!b) return std::nullopt;
            (k == 0 ? blk.title : blk.data.emplace_back()) = *b;
        }
        auto end = next(false);
        if (!end) return std::nullopt;
        blk.end = *end;
        return blk;
    }

    // Sends 0x03, counter, title, 0x03 and returns the complements that came
    // within `complementWait` (none for the end byte).
    std::vector<std::optional<std::uint8_t>> SendBlock(std::uint8_t counter, std::uint8_t title,
                                                       Ms complementWait = kGuard) {
        std::vector<std::optional<std::uint8_t>> answers;
        const std::uint8_t bytes[] = {0x03, counter, title, 0x03};
        for (std::size_t i = 0; i < 4; ++i) {
            if (!Write(bytes[i])) break;
            if (i < 3) answers.push_back(ReadByte(complementWait));
        }
        return answers;
    }

    // The unit's block answered with a tester block; the unit block, or nullopt.
    std::optional<Block> Exchange(std::uint8_t title = 0x09) {
        auto blk = ReceiveBlock();
        if (!blk) return std::nullopt;
        auto answers = SendBlock(static_cast<std::uint8_t>(blk->counter + 1), title);
        const std::uint8_t sent[] = {0x03, static_cast<std::uint8_t>(blk->counter + 1), title};
        for (std::size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(answers[i], std::optional<std::uint8_t>(sent[i] ^ 0xFF))
                << "complement " << i;
        return blk;
    }

  private:
    int rx_;
    std::function<void(std::uint8_t)> write_;
    std::function<void(bool)> break_;
    vpdiag::LockstepClock* clock_;
};

}  // namespace simtest
