// The port front on a real pseudo-terminal: reads that never wait, purge,
// the operations of a closed port, and the receive event with its thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "port/com_port.h"
#include "port/errors.h"
#include "port/pty.h"

namespace vpdiag {
namespace {

using test::Pty;
using test::WaitUntil;

// Time given to a faulty port to raise an event it must not raise. Nothing is
// asserted about how long anything takes.
constexpr std::chrono::milliseconds kSettle{150};

class PortOnPty : public ::testing::Test {
  protected:
    void Open() {
        port.SetPort(pty.path());
        port.PortOpen();
        ASSERT_TRUE(port.Connected());
    }
    Pty pty;
    ComPort port;  // destroyed before the terminal
};

TEST_F(PortOnPty, ReadNeverWaits) {
    Open();
    std::uint8_t buf[16];
    EXPECT_EQ(port.PortRead(buf, sizeof buf), 0u);

    pty.Send({0x55, 0x8C, 0x51});
    ASSERT_TRUE(WaitUntil([&] { return pty.SlaveWaiting() == 3; }));
    // At most n bytes per call, the rest stays for the next one.
    ASSERT_EQ(port.PortRead(buf, 2), 2u);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(buf[1], 0x8C);
    ASSERT_EQ(port.PortRead(buf, sizeof buf), 1u);
    EXPECT_EQ(buf[0], 0x51);
    EXPECT_EQ(port.PortRead(buf, sizeof buf), 0u);
}

TEST_F(PortOnPty, PurgeDropsWaitingInput) {
    Open();
    pty.Send({0x01, 0x02, 0x03, 0x04});
    ASSERT_TRUE(WaitUntil([&] { return pty.SlaveWaiting() == 4; }));
    port.PortPurge(true, false);
    EXPECT_EQ(pty.SlaveWaiting(), 0u);
    std::uint8_t buf[8];
    EXPECT_EQ(port.PortRead(buf, sizeof buf), 0u);
    // Bytes that come after the purge are read as usual.
    pty.Send({0x05});
    ASSERT_TRUE(WaitUntil([&] { return port.PortRead(buf, sizeof buf) == 1; }));
    EXPECT_EQ(buf[0], 0x05);
}

// The app relies on the operations of a closed port failing with the step's message.
TEST_F(PortOnPty, ClosedPortOperationsFail) {
    std::uint8_t b = 0;
    const std::vector<std::pair<std::string, std::function<void()>>> ops = {
        {serial_msg::kBreak, [&] { port.PortBreak(true); }},
        {serial_msg::kPurge, [&] { port.PortPurge(true, true); }},
        {serial_msg::kWrite, [&] { port.PortWrite(&b, 1); }},
        {serial_msg::kRead, [&] { port.PortRead(&b, 1); }},
    };
    auto expectAllFail = [&](const char* when) {
        for (const auto& [step, op] : ops) {
            try {
                op();
                ADD_FAILURE() << step << " on a " << when << " port: no error";
            } catch (const SerialError& e) {
                EXPECT_EQ(std::string(e.what()),
                          step + " (win error code: " + std::to_string(e.code()) + ")");
                EXPECT_NE(e.code(), 0);
            }
        }
    };
    expectAllFail("never opened");
    Open();
    port.PortClose();
    EXPECT_FALSE(port.Connected());
    expectAllFail("closed");
    EXPECT_NO_THROW(port.PortClose());  // closing twice has no effect
}

// A pseudo-terminal may or may not carry out a break; what it must not do is
// fail with anything but the break step's message.
TEST_F(PortOnPty, BreakOnOpenPort) {
    Open();
    for (bool on : {true, false}) {
        try {
            port.PortBreak(on);
        } catch (const SerialError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(serial_msg::kBreak, 0), 0u) << e.what();
        }
    }
    EXPECT_TRUE(port.Connected());
}

TEST_F(PortOnPty, OpenTwiceHasNoEffect) {
    Open();
    port.PortOpen();
    EXPECT_TRUE(port.Connected());
    pty.Send({0x42});
    std::uint8_t b = 0;
    ASSERT_TRUE(WaitUntil([&] { return port.PortRead(&b, 1) == 1; }));
    EXPECT_EQ(b, 0x42);
}

TEST(PortFactory, FailureLeavesPortClosed) {
    std::string askedFor;
    ComPort port([&](const std::string& name, Clock&) -> std::unique_ptr<Transport> {
        askedFor = name;
        throw SerialError(serial_msg::kSetupComm, 87);
    });
    port.SetPort("Com3");
    port.SetOnRxChar([](std::size_t) {});
    try {
        port.PortOpen();
        FAIL();
    } catch (const SerialError& e) {
        EXPECT_STREQ(e.what(), "SetupComm function failed (win error code: 87)");
    }
    EXPECT_EQ(askedFor, "Com3");
    EXPECT_FALSE(port.Connected());
    EXPECT_NO_THROW(port.PortClose());
}

// --- the receive event ---

struct EventLog {
    std::mutex m;
    std::vector<std::size_t> counts;   // Count of each event
    std::vector<std::size_t> readNow;  // bytes the handler got from its first read
    std::vector<std::uint8_t> bytes;   // everything the handlers read
    std::vector<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};

    std::size_t Received() {
        std::lock_guard<std::mutex> g(m);
        return bytes.size();
    }
    std::size_t Events() {
        std::lock_guard<std::mutex> g(m);
        return counts.size();
    }
};

// One event per handled byte, as the protocol does: each event takes one byte
// and lingers a little, so that further bytes wait for the next event.
TEST_F(PortOnPty, EventsComeOneAtATimeOnThePortThread) {
    EventLog log;
    port.SetOnRxChar([&](std::size_t count) {
        if (log.inside.fetch_add(1) != 0) log.overlap.fetch_add(1);
        std::uint8_t b = 0;
        const std::size_t n = port.PortRead(&b, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> g(log.m);
            log.counts.push_back(count);
            log.readNow.push_back(n);
            log.threads.push_back(std::this_thread::get_id());
            if (n == 1) log.bytes.push_back(b);
        }
        log.inside.fetch_sub(1);
    });
    Open();
    std::vector<std::uint8_t> sent;
    for (int i = 0; i < 24; ++i) sent.push_back(static_cast<std::uint8_t>(0xA0 + i));
    pty.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return log.Received() == sent.size(); }));
    port.PortClose();

    std::lock_guard<std::mutex> g(log.m);
    EXPECT_EQ(log.bytes, sent);
    EXPECT_EQ(log.overlap.load(), 0);
    EXPECT_GE(log.counts.size(), sent.size());
    for (std::size_t i = 0; i < log.counts.size(); ++i) {
        EXPECT_GE(log.counts[i], 1u);
        EXPECT_EQ(log.readNow[i], 1u) << "event " << i << " found nothing to read";
        EXPECT_NE(log.threads[i], std::this_thread::get_id());
        EXPECT_EQ(log.threads[i], log.threads[0]);
    }
}

// A handler that reads everything waiting leaves nothing for another event:
// no event is raised with nothing to read.
TEST_F(PortOnPty, NoEventOnceHandlerTookAllBytes) {
    EventLog log;
    port.SetOnRxChar([&](std::size_t count) {
        std::uint8_t buf[256];
        const std::size_t n = port.PortRead(buf, sizeof buf);
        std::lock_guard<std::mutex> g(log.m);
        log.counts.push_back(count);
        log.readNow.push_back(n);
        log.bytes.insert(log.bytes.end(), buf, buf + n);
    });
    Open();
    pty.Send({0x55, 0x8C, 0x51});
    ASSERT_TRUE(WaitUntil([&] { return log.Received() == 3; }));
    std::this_thread::sleep_for(kSettle);
    // A last byte orders the check behind any event a faulty port would raise.
    pty.Send({0x0F});
    ASSERT_TRUE(WaitUntil([&] { return log.Received() == 4; }));
    port.PortClose();

    std::lock_guard<std::mutex> g(log.m);
    EXPECT_EQ(log.bytes, (std::vector<std::uint8_t>{0x55, 0x8C, 0x51, 0x0F}));
    for (std::size_t i = 0; i < log.readNow.size(); ++i) {
        EXPECT_GE(log.counts[i], 1u);
        EXPECT_GE(log.readNow[i], 1u) << "event " << i << " raised with nothing waiting";
    }
}

TEST_F(PortOnPty, ABytePutBackRaisesAnEventOfItsOwn) {
    // The handler takes two bytes in one event, as a poll does, and puts the
    // second back: the next event must bring it first, with no new input.
    std::mutex m;
    std::vector<std::vector<std::uint8_t>> events;
    port.SetOnRxChar([&](std::size_t) {
        std::uint8_t buf[2] = {};
        std::size_t n = port.PortRead(buf, 1);
        if (n == 1 && buf[0] == 0x10) {
            ASSERT_TRUE(WaitUntil([&] { return port.PortRead(buf + 1, 1) == 1; }));
            port.PortUnread(buf[1]);
        }
        std::lock_guard g(m);
        events.emplace_back(buf, buf + n);
    });
    Open();
    pty.Send({0x10, 0x05});
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard g(m);
        return events.size() == 2;
    }));
    port.PortClose();
    std::lock_guard g(m);
    EXPECT_EQ(events, (std::vector<std::vector<std::uint8_t>>{{0x10}, {0x05}}));
}

TEST_F(PortOnPty, ThrowingHandlerEndsEventsUntilReopened) {
    std::atomic<int> events{0};
    port.SetOnRxChar([&](std::size_t) {
        events.fetch_add(1);
        throw std::runtime_error("handler failed");  // leaves the byte waiting
    });
    Open();
    pty.Send({0x55});
    ASSERT_TRUE(WaitUntil([&] { return events.load() == 1; }));
    pty.Send({0x8C});
    ASSERT_TRUE(WaitUntil([&] { return pty.SlaveWaiting() == 2; }));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(events.load(), 1);  // bytes wait, but no event takes them
    EXPECT_TRUE(port.Connected());

    port.PortClose();  // purges what waited
    port.PortOpen();
    pty.Send({0x51});
    ASSERT_TRUE(WaitUntil([&] { return events.load() == 2; }));
}

TEST_F(PortOnPty, NoThreadWithoutHandler) {
    // Without a handler nothing takes the bytes but the caller.
    Open();
    pty.Send({0x33});
    ASSERT_TRUE(WaitUntil([&] { return pty.SlaveWaiting() == 1; }));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(pty.SlaveWaiting(), 1u);
    std::uint8_t b = 0;
    EXPECT_EQ(port.PortRead(&b, 1), 1u);
    EXPECT_EQ(b, 0x33);
}

TEST_F(PortOnPty, CloseWaitsForRunningEvent) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> returned{false};
    std::atomic<int> events{0};
    port.SetOnRxChar([&](std::size_t) {
        events.fetch_add(1);
        std::uint8_t buf[16];
        port.PortRead(buf, sizeof buf);
        std::unique_lock<std::mutex> lk(m);
        entered = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
        // Still inside the event: the port is usable until the event returns.
        lk.unlock();
        const std::uint8_t answer = 0xAE;
        port.PortWrite(&answer, 1);  // throws if the port were gone already
        returned.store(true);
    });
    Open();
    pty.Send({0x55});
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, test::kHangGuard, [&] { return entered; }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> g(m);
        release = true;
        cv.notify_all();
    });
    port.PortClose();
    EXPECT_TRUE(returned.load()) << "PortClose returned while the event was running";
    EXPECT_FALSE(port.Connected());
    releaser.join();

    pty.Send({0x8C});
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(events.load(), 1);
}

// Closing from inside the event cannot wait for the event itself: it must
// return, close the port, and end the events.
TEST_F(PortOnPty, CloseFromInsideTheEvent) {
    std::atomic<int> events{0};
    std::atomic<bool> readFailed{false};
    std::atomic<bool> done{false};
    port.SetOnRxChar([&](std::size_t) {
        if (events.fetch_add(1) == 0) {
            port.PortClose();
            std::uint8_t b = 0;
            try {
                port.PortRead(&b, 1);
            } catch (const SerialError&) {
                readFailed.store(true);
            }
        } else {
            std::uint8_t buf[16];
            port.PortRead(buf, sizeof buf);
        }
        done.store(true);
    });
    Open();
    pty.Send({0x55});
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(readFailed.load());

    // Opened again, the port raises events on a new thread.
    done.store(false);
    port.PortOpen();
    pty.Send({0x8C});
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    EXPECT_EQ(events.load(), 2);
}

// The other side going away (an unplugged adapter, a closed terminal) ends the
// events; closing afterwards still closes the port.
TEST_F(PortOnPty, HangupEndsEventsAndCloseStillCloses) {
    std::atomic<int> empty{0};
    std::atomic<int> events{0};
    std::atomic<int> lost{0};
    port.SetOnRxChar([&](std::size_t count) {
        events.fetch_add(1);
        if (count == 0) empty.fetch_add(1);
        std::uint8_t buf[16];
        port.PortRead(buf, sizeof buf);
    });
    port.SetOnLost([&] { lost.fetch_add(1); });
    Open();
    pty.Send({0x55});
    ASSERT_TRUE(WaitUntil([&] { return events.load() >= 1; }));
    pty.CloseMaster();
    // The hang-up ends the event thread once, as a lost device (Lost() is
    // true by the time the handler is told).
    ASSERT_TRUE(WaitUntil([&] { return lost.load() == 1; }));
    EXPECT_TRUE(port.Lost());
    EXPECT_TRUE(port.Connected());
    // Closing a lost port does not purge it, so it reports nothing.
    EXPECT_NO_THROW(port.PortClose());
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(port.Lost());
    EXPECT_EQ(empty.load(), 0);
}

}  // namespace
}  // namespace vpdiag
