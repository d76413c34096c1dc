// The Windows COM port (Win32Transport behind ComPort) under Wine, on a
// pseudo-terminal whose other side answers each byte with its complement.
// VPDIAG_TEST_PORT names the port that leads there, VPDIAG_TEST_MISSING_PORT
// one that leads nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/com_port.h"
#include "port/errors.h"
#include "port/stop_event.h"
#include "port/win32_transport.h"
#include "support/wait_until.h"

namespace vpdiag {
namespace {

using namespace std::chrono_literals;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::uint8_t> Complements(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : bytes) out.push_back(static_cast<std::uint8_t>(0xFF - b));
    return out;
}

// Collects what the receive event reads, for a test thread to wait on.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> counts;  // the count of each receive event

    // Waits until `n` bytes have come or the line has stayed quiet for a
    // while; a hung receive thread shows as missing bytes, not as a hung test.
    std::vector<std::uint8_t> WaitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        while (bytes.size() < n) {
            if (changed.wait_for(lock, 5s) == std::cv_status::timeout) break;
        }
        return bytes;
    }
};

class Win32PortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        name_ = Env("VPDIAG_TEST_PORT");
        ASSERT_FALSE(name_.empty()) << "VPDIAG_TEST_PORT names the port under test";
        port_.SetPort(name_);
        port_.SetOnRxChar([this](std::size_t count) {
            std::uint8_t buf[256];
            const std::size_t got = port_.PortRead(buf, std::min(count, sizeof buf));
            std::lock_guard lock(received_.mutex);
            received_.counts.push_back(count);
            received_.bytes.insert(received_.bytes.end(), buf, buf + got);
            received_.changed.notify_all();
        });
    }

    std::string name_;
    ComPort port_;
    Received received_;
};

TEST_F(Win32PortTest, AnswersComeThroughTheReceiveEventInOrder) {
    port_.PortOpen();
    // One byte alone (the pending read's), then a run long enough that most
    // of it waits in the driver's queue behind the byte the read took.
    const std::vector<std::uint8_t> one = {0x01};
    port_.PortWrite(one);
    EXPECT_EQ(received_.WaitFor(1), Complements(one));

    std::vector<std::uint8_t> run;
    for (int i = 0; i < 300; ++i) run.push_back(static_cast<std::uint8_t>(i * 7));
    port_.PortWrite(run);
    std::vector<std::uint8_t> want = Complements(one);
    const std::vector<std::uint8_t> more = Complements(run);
    want.insert(want.end(), more.begin(), more.end());
    EXPECT_EQ(received_.WaitFor(want.size()), want);
    {
        std::lock_guard lock(received_.mutex);
        for (std::size_t c : received_.counts) EXPECT_GE(c, 1u);
    }
    port_.PortClose();
}

// Closing ends the receive thread's pending read; the port opens again on the
// same device and still hears it.
TEST_F(Win32PortTest, CloseEndsThePendingReadAndThePortOpensAgain) {
    for (int round = 0; round < 3; ++round) {
        port_.PortOpen();
        EXPECT_TRUE(port_.Connected());
        port_.PortClose();
        EXPECT_FALSE(port_.Connected());
    }
    port_.PortOpen();
    const std::vector<std::uint8_t> bytes = {0x10, 0x20};
    port_.PortWrite(bytes);
    EXPECT_EQ(received_.WaitFor(2), Complements(bytes));
    port_.PortClose();
}

// Without a receive event: what waits is counted, read in pieces, and purged,
// the byte a pending read already took included.
TEST(Win32Transport, CountsReadsAndPurgesTheInput) {
    const std::unique_ptr<Transport> t =
        OpenSerialTransport(Env("VPDIAG_TEST_PORT"), SystemClock());
    const std::vector<std::uint8_t> bytes = {0x00, 0x55, 0xAA, 0xF0, 0x0F};
    t->Write(bytes.data(), bytes.size());
    ASSERT_TRUE(testing::WaitUntil([&] { return t->BytesWaiting() >= bytes.size(); }));
    ASSERT_EQ(t->BytesWaiting(), bytes.size());
    std::uint8_t buf[8] = {};
    ASSERT_EQ(t->Read(buf, 2), 2u);
    ASSERT_EQ(t->Read(buf + 2, 8), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 5), Complements(bytes));
    EXPECT_EQ(t->Read(buf, 8), 0u);  // never waits

    // A wait for input takes the first byte into the pending read; a purge
    // drops it with the rest.
    t->Write(bytes.data(), bytes.size());
    StopEvent stop;
    EXPECT_EQ(t->WaitForInput(stop), InputWait::kInput);
    testing::WaitUntil([&] { return t->BytesWaiting() >= bytes.size(); });
    t->Purge(true, true);
    EXPECT_EQ(t->BytesWaiting(), 0u);
    EXPECT_EQ(t->Read(buf, 8), 0u);

    // The wake-up's break: set and cleared without an error.
    EXPECT_NO_THROW(t->Break(true));
    EXPECT_NO_THROW(t->Break(false));

    // A set stop event ends the wait at once, with nothing on the line.
    stop.Set();
    EXPECT_EQ(t->WaitForInput(stop), InputWait::kStopped);
}

// A pseudo-terminal under Wine has no modem lines: clearing DTR and RTS is
// refused, and the port opens all the same with the refusal noted.
TEST(Win32Transport, RefusedModemLinesAreNotedNotFatal) {
    const std::unique_ptr<Transport> t =
        OpenSerialTransport(Env("VPDIAG_TEST_PORT"), SystemClock());
    auto* w = dynamic_cast<Win32Transport*>(t.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModemLinesRefused(), ERROR_NOT_SUPPORTED);
}

// A name that is no port fails as a missing device, with the specified text
// and the Win32 code. (Wine neither refuses a second opening of a COM port,
// which Windows does, nor a port whose device is missing: that one fails at
// the first setting instead.)
TEST(Win32Transport, OpenErrorsCarryTheWin32Code) {
    try {
        OpenSerialTransport("Nothing", SystemClock());
        ADD_FAILURE() << "opened";
    } catch (const SerialError& e) {
        EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
    }
    EXPECT_THROW(OpenSerialTransport(Env("VPDIAG_TEST_MISSING_PORT"), SystemClock()), SerialError);
}

}  // namespace
}  // namespace vpdiag
