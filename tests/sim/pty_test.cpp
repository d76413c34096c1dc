// The simulated unit behind a pseudo-terminal, as the standalone program and
// the benchmark use it: no breaks travel, so the unit offers its
// synchronisation by itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <latch>
#include <thread>

#include "clock/virtual_clock.h"
#include "mini_tester.h"
#include "sim/fd_line.h"

namespace {

using namespace simtest;

TEST(SimOnPty, OffersSynchronisationUntilAnsweredThenTalks) {
    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::Scenario s = vpsim::DemoScenario();
    s.timing.autoSyncQuiet = 300ms;
    auto log = std::make_shared<vpsim::UnitLog>();
    std::jthread unit([&](std::stop_token st) {
        vpsim::ServeOnFd(pty.Master(), s, vpsim::ServeOptions{}, st, log);
    });

    int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vpsim::SetRawLine(fd, false, false));
    MiniTester t(fd, [fd](std::uint8_t b) { ASSERT_EQ(::write(fd, &b, 1), 1); });

    // Left unanswered, the offer comes again.
    ASSERT_TRUE(t.ExpectSyncBytes());
    ASSERT_TRUE(t.ExpectSyncBytes());
    ASSERT_TRUE(t.Write(0xAE));
    for (int i = 0; i < 5; ++i) {
        auto blk = t.Exchange(i == 4 ? 0x07 : 0x09);
        ASSERT_TRUE(blk) << "block " << i;
        EXPECT_EQ(blk->counter, 2 * i);
    }
    // The demo's faults: two blocks, then the end of the list.
    auto first = t.Exchange();
    auto second = t.Exchange();
    auto end = t.Exchange();
    ASSERT_TRUE(first && second && end);
    EXPECT_EQ(first->data.size(), 16u);
    EXPECT_EQ(first->data[0], 0x57);
    EXPECT_EQ(first->data[1], 3);
    EXPECT_EQ(second->data.size(), 8u);
    EXPECT_EQ(end->length, 3);

    auto snap = log->Get();
    EXPECT_GE(snap.syncsOffered, 2u);
    EXPECT_EQ(snap.syncs, 1u);
    EXPECT_EQ(snap.wakeUps, 0u);
    EXPECT_EQ(snap.wrongComplements, 0u);
    ::close(fd);
}

// A line that delivers late holds bytes back but never reorders them: the
// echoes of the tester's bytes and the unit's bytes reach the tester in the
// order they were put on the line, every one of them.
TEST(SimOnPty, HeldBackBytesKeepTheirOrder) {
    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::ServeOptions options;
    options.delayMaxMs = 30;
    options.delayPercent = 50;
    options.delaySeed = 7;
    vpsim::FdLine line(pty.Master(), options);
    int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vpsim::SetRawLine(fd, false, false));

    std::vector<std::uint8_t> want, got;
    std::stop_source stop;
    for (std::uint8_t i = 0; i < 20; ++i) {
        ASSERT_EQ(::write(fd, &i, 1), 1);
        const vpsim::LineEvent ev = line.Next(vpsim::Clock::now() + 5s, stop.get_token());
        ASSERT_EQ(ev.kind, vpsim::LineEvent::Kind::kByte);
        ASSERT_EQ(ev.byte, i);
        line.Put(static_cast<std::uint8_t>(0x80 | i));
        want.push_back(i);
        want.push_back(static_cast<std::uint8_t>(0x80 | i));
    }
    const auto guard = vpsim::Clock::now() + 10s;
    while (got.size() < want.size() && vpsim::Clock::now() < guard) {
        line.Idle(vpsim::Clock::now() + 5ms, stop.get_token());
        std::uint8_t buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, want);
    ::close(fd);
}

// The line keeps the unit's time: what it hears is stamped by the clock the
// unit runs on, not by the system's.
TEST(SimOnPty, StampsWhatItHearsByTheUnitsClock) {
    vpsim::Pty pty = vpsim::Pty::Open();
    vpdiag::VirtualClock clock;
    vpsim::FdLine line(pty.Master(), vpsim::ServeOptions{}, clock);
    int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::uint8_t b = 0x42;
    ASSERT_EQ(::write(fd, &b, 1), 1);
    std::stop_source stop;
    const vpsim::LineEvent ev = line.Next(clock.Now() + 5s, stop.get_token());
    EXPECT_EQ(ev.kind, vpsim::LineEvent::Kind::kByte);
    EXPECT_EQ(ev.at, clock.Now());
    ::close(fd);
}

// The replay plays only to a tester: with its own slave closed, the line
// tells whether one has the port open, and again after it closed it.
TEST(SimOnPty, TellsWhetherATesterHasThePortOpen) {
    vpsim::Pty pty = vpsim::Pty::Open();
    vpsim::FdLine line(pty.Master(), vpsim::ServeOptions{});
    EXPECT_TRUE(line.TesterPresent()) << "the pty's own slave counts while open";
    pty.CloseOwnSlave();
    EXPECT_FALSE(line.TesterPresent());
    for (int round = 0; round < 2; ++round) {
        int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(line.TesterPresent()) << round;
        const std::uint8_t b = 0x42;
        ASSERT_EQ(::write(fd, &b, 1), 1);
        std::stop_source stop;
        const vpsim::LineEvent ev = line.Next(vpsim::Clock::now() + 5s, stop.get_token());
        EXPECT_EQ(ev.kind, vpsim::LineEvent::Kind::kByte);
        EXPECT_EQ(ev.byte, 0x42);
        ::close(fd);
        EXPECT_FALSE(line.TesterPresent()) << round;
    }
}

TEST(SimOnPty, StopsPromptlyWhileNobodyListens) {
    vpsim::Pty pty = vpsim::Pty::Open();
    std::latch started(1);
    std::jthread unit([&](std::stop_token st) {
        started.count_down();
        vpsim::ServeOnFd(pty.Master(), vpsim::DemoScenario(), vpsim::ServeOptions{}, st);
    });
    started.wait();  // the unit's first wait is a second of quiet, ended by the stop
    unit.request_stop();
    unit.join();  // a hang here is the failure
    SUCCEED();
}

}  // namespace
