// The Windows COM port against drivers that misbehave as real ones do and
// Wine's never does: a driver that ends every read at once without a byte,
// one that counts bytes it does not have, one that ignores its read time-out
// or the cancel, one that answers every call with an error once its adapter
// is pulled out. A fake driver plays each behind Win32Transport's seam; the
// waits, events and threads are Windows' own (under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "port/com_port.h"
#include "port/error_codes.h"
#include "port/errors.h"
#include "port/stop_event.h"
#include "port/win32_transport.h"
#include "session/session.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

namespace vpdiag {
namespace {

using testing::kHangGuard;
using testing::WaitUntil;

class FakeDriver final : public ComDriver {
  public:
    // How it misbehaves.
    bool readsEndEmptyAtOnce = false;  // every read ends at once with no byte
    bool overReports = false;          // ClearCommError counts 10 bytes that never come
    bool ignoresCancel = false;        // a cancelled operation never ends
    std::atomic<DWORD> failWith{0};    // every call fails with this error

    std::atomic<int> reads{0};
    std::atomic<int> cancels{0};
    std::atomic<int> closes{0};

    BOOL Read(HANDLE, void*, DWORD, OVERLAPPED* o) override {
        ++reads;
        if (DWORD e = failWith.load()) return Fails(e);
        if (readsEndEmptyAtOnce) {
            End(o, 0, 0);
            return TRUE;
        }
        // Pending until cancelled: the driver ignores the read's time-out.
        std::lock_guard lock(mutex_);
        pending_.insert(o);
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    BOOL Write(HANDLE, const void*, DWORD n, OVERLAPPED* o) override {
        if (DWORD e = failWith.load()) return Fails(e);
        End(o, n, 0);
        return TRUE;
    }
    BOOL Result(HANDLE, OVERLAPPED* o, DWORD* got, BOOL) override {
        std::lock_guard lock(mutex_);
        const auto it = ended_.find(o);
        if (it == ended_.end()) {
            ::SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        *got = it->second.first;
        const DWORD e = it->second.second;
        ended_.erase(it);
        if (e == 0) return TRUE;
        ::SetLastError(e);
        return FALSE;
    }
    BOOL Cancel(HANDLE, OVERLAPPED* o) override {
        ++cancels;
        if (ignoresCancel) return TRUE;
        bool was = false;
        {
            std::lock_guard lock(mutex_);
            was = pending_.erase(o) > 0;
        }
        if (was) End(o, 0, ERROR_OPERATION_ABORTED);
        return TRUE;
    }
    BOOL ClearError(HANDLE, DWORD* errors, COMSTAT* stat) override {
        if (DWORD e = failWith.load()) return Fails(e);
        *errors = 0;
        stat->cbInQue = overReports ? 10 : 0;
        return TRUE;
    }
    BOOL Purge(HANDLE, DWORD) override { return Answer(); }
    BOOL SetBreak(HANDLE, bool) override { return Answer(); }
    BOOL Close(HANDLE) override {
        ++closes;
        return TRUE;
    }

    // A pending read ends as the driver chooses (an abort nobody asked for).
    void EndPendingReads(DWORD error) {
        std::set<OVERLAPPED*> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(pending_);
        }
        for (OVERLAPPED* o : all) End(o, 0, error);
    }

  private:
    static BOOL Fails(DWORD e) {
        ::SetLastError(e);
        return FALSE;
    }
    BOOL Answer() {
        if (DWORD e = failWith.load()) return Fails(e);
        return TRUE;
    }
    void End(OVERLAPPED* o, DWORD got, DWORD error) {
        {
            std::lock_guard lock(mutex_);
            ended_[o] = {got, error};
        }
        ::SetEvent(o->hEvent);
    }

    std::mutex mutex_;
    std::set<OVERLAPPED*> pending_;
    std::map<OVERLAPPED*, std::pair<DWORD, DWORD>> ended_;
};

// Short waits, so that a test takes a fraction of a second.
Win32Transport::Timing Quick() {
    Win32Transport::Timing t;
    t.readTimeoutMs = 40;
    t.graceMs = 40;
    t.cancelMs = 100;
    t.emptyReadPauseMaxMs = 16;
    return t;
}

// A handle the fake stands behind: any object will do, it is never used.
struct DummyHandle {
    HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~DummyHandle() { ::CloseHandle(h); }
};

// Runs `work` on a thread of its own; false when it did not return within
// the hang guard (it is then left running: the test has failed anyway).
template <class Work>
bool Returns(Work work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    std::thread([work, done]() mutable {
        work();
        done->set_value();
    }).detach();
    return f.wait_for(kHangGuard) == std::future_status::ready;
}

// A driver that ends every read at once without a byte: the reads go on,
// with a pause before each that grows up to its bound, never a spin.
TEST(Win32Driver, ReadsEndingEmptyAtOnceArePacedNotSpun) {
    DummyHandle dummy;
    auto driver = std::make_shared<FakeDriver>();
    driver->readsEndEmptyAtOnce = true;
    std::mutex mutex;
    std::vector<DWORD> pauses;
    Win32Transport::Timing timing = Quick();
    timing.onPause = [&](DWORD ms) {
        std::lock_guard lock(mutex);
        pauses.push_back(ms);
    };
    Win32Transport t(dummy.h, driver, timing, false);
    StopEvent stop;
    std::future<InputWait> wait =
        std::async(std::launch::async, [&] { return t.WaitForInput(stop); });
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return pauses.size() >= 8;
    }));
    stop.Set();
    ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(wait.get(), InputWait::kStopped);
    std::lock_guard lock(mutex);
    // One read between two pauses, none without.
    EXPECT_LE(driver->reads.load(), static_cast<int>(pauses.size()) + 2);
    for (std::size_t i = 1; i < pauses.size(); ++i) EXPECT_GE(pauses[i], pauses[i - 1]);
    EXPECT_EQ(pauses.front(), 1u);
    EXPECT_EQ(pauses.back(), timing.emptyReadPauseMaxMs);
}

// A read the driver keeps past its time-out is cancelled and armed again.
TEST(Win32Driver, AReadPastItsTimeOutIsCancelledAndArmedAgain) {
    DummyHandle dummy;
    auto driver = std::make_shared<FakeDriver>();
    Win32Transport t(dummy.h, driver, Quick(), false);
    StopEvent stop;
    std::future<InputWait> wait =
        std::async(std::launch::async, [&] { return t.WaitForInput(stop); });
    ASSERT_TRUE(WaitUntil([&] { return driver->cancels >= 2 && driver->reads >= 3; }));
    stop.Set();
    ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(wait.get(), InputWait::kStopped);
    EXPECT_EQ(t.LostError(), 0u);
}

// A driver that keeps a cancelled read is gone: the wait says so, and the
// handle is let go of without waiting for the read (its buffer is left to it).
TEST(Win32Driver, AReadKeptPastTheCancelMeansTheDriverIsGone) {
    DummyHandle dummy;
    auto driver = std::make_shared<FakeDriver>();
    driver->ignoresCancel = true;
    auto t = std::make_unique<Win32Transport>(dummy.h, driver, Quick(), false);
    StopEvent stop;
    EXPECT_EQ(t->WaitForInput(stop), InputWait::kHungUp);
    EXPECT_TRUE(IsDeviceGone(static_cast<int>(t->LostError())));
    EXPECT_TRUE(Returns([&] { t->Release(); }));
    EXPECT_EQ(driver->closes, 1);
    EXPECT_TRUE(Returns([&] { t.reset(); }));
    EXPECT_EQ(driver->closes, 1);
}

// A pending read that the driver aborts by itself (no cancel of ours) is an
// error of the device, not the tool's own cancel.
TEST(Win32Driver, AnAbortNobodyAskedForIsTheDevices) {
    DummyHandle dummy;
    auto driver = std::make_shared<FakeDriver>();
    Win32Transport t(dummy.h, driver, Quick(), false);
    StopEvent stop;
    std::future<InputWait> wait =
        std::async(std::launch::async, [&] { return t.WaitForInput(stop); });
    ASSERT_TRUE(WaitUntil([&] { return driver->reads >= 1; }));
    driver->EndPendingReads(ERROR_OPERATION_ABORTED);
    ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(wait.get(), InputWait::kHungUp);
    EXPECT_EQ(t.LostError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

// The receive event over a driver that counts ten bytes it never has: the
// events read nothing, the thread does not spin on them, and closing the
// port ends it, with or without a driver that also ignores the cancel.
TEST(Win32Driver, AnOverReportedQueueHoldsNeitherTheEventsNorTheClose) {
    for (const bool ignoresCancel : {false, true}) {
        SCOPED_TRACE(ignoresCancel ? "cancel ignored" : "cancel honoured");
        DummyHandle dummy;
        auto driver = std::make_shared<FakeDriver>();
        driver->overReports = true;
        driver->ignoresCancel = ignoresCancel;
        ComPort port([&](const std::string&, Clock&) -> std::unique_ptr<Transport> {
            return std::make_unique<Win32Transport>(dummy.h, driver, Quick(), false);
        });
        std::atomic<int> events{0};
        std::atomic<std::size_t> got{0};
        std::atomic<int> lost{0};
        port.SetOnRxChar([&](std::size_t count) {
            std::uint8_t buf[16];
            got += port.PortRead(buf, std::min(count, sizeof buf));
            ++events;
        });
        port.SetOnLost([&] { ++lost; });
        port.PortOpen();
        if (ignoresCancel) {
            // The read that never ends is the driver's end: the port is lost,
            // its handle let go of.
            ASSERT_TRUE(WaitUntil([&] { return port.Lost(); }));
            EXPECT_EQ(lost, 1);
            EXPECT_EQ(driver->closes, 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return events >= 2; }));
            // Each event's read waited for the read time-out, and a cancel.
            EXPECT_GE(driver->cancels, 1);
            EXPECT_FALSE(port.Lost());
        }
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(Returns([&] { port.PortClose(); }));
        EXPECT_FALSE(port.Connected());
    }
}

// A pulled adapter, by whatever error its driver answers: the port is lost
// at once, its handle closed, and every later call fails as a gone device.
class PulledAdapter : public ::testing::TestWithParam<DWORD> {};

TEST_P(PulledAdapter, AnyErrorOfTheOpenHandleLosesThePort) {
    DummyHandle dummy;
    auto driver = std::make_shared<FakeDriver>();
    ComPort port([&](const std::string&, Clock&) -> std::unique_ptr<Transport> {
        return std::make_unique<Win32Transport>(dummy.h, driver, Quick(), false);
    });
    std::atomic<int> lost{0};
    port.SetOnRxChar([](std::size_t) {});
    port.SetOnLost([&] { ++lost; });
    port.PortOpen();
    ASSERT_TRUE(WaitUntil([&] { return driver->reads >= 1; }));
    driver->failWith = GetParam();
    driver->EndPendingReads(GetParam());
    ASSERT_TRUE(WaitUntil([&] { return port.Lost(); }));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(driver->closes, 1) << "the handle is closed at once";
    try {
        port.PortBreak(true);
        ADD_FAILURE() << "a break on a lost port";
    } catch (const SerialError& e) {
        EXPECT_TRUE(IsDeviceGone(e.code())) << e.code();
    }
    EXPECT_NO_THROW(port.PortClose());
    EXPECT_EQ(driver->closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Errors, PulledAdapter,
                         ::testing::Values(ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE,
                                           ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND, ERROR_IO_DEVICE,
                                           ERROR_OPERATION_ABORTED));

// The wake-up itself finds the adapter gone ("EscapeCommFunction ... 5"):
// the session lets go of the port, and the next press opens it afresh by
// the same name instead of failing on the stale handle.
TEST(Win32Driver, AWakeUpThatFindsTheAdapterGoneReopensAtTheNextPress) {
    DummyHandle dummy;
    std::vector<std::shared_ptr<FakeDriver>> drivers;
    std::vector<std::string> opened;
    testing::RecordingDisplay ui;
    Session session(
        ui, SystemClock(), [&](const std::string& name, Clock&) -> std::unique_ptr<Transport> {
            opened.push_back(name);
            drivers.push_back(std::make_shared<FakeDriver>());
            return std::make_unique<Win32Transport>(dummy.h, drivers.back(), Quick(), false);
        });
    session.Start("COM7");
    drivers.back()->failWith = ERROR_ACCESS_DENIED;
    try {
        session.StartCommunication();
        ADD_FAILURE() << "woke";
    } catch (const SerialError& e) {
        EXPECT_STREQ(e.what(), "EscapeCommFunction function failed (win error code: 5)");
    }
    EXPECT_TRUE(session.Port().Lost());
    EXPECT_EQ(drivers.back()->closes, 1);
    EXPECT_EQ(session.Status().state, LinkStatus::State::kAdapterLost);
    EXPECT_EQ(session.Status().problem, LinkStatus::Problem::kAdapterLost);

    // Plugged back in under the same name.
    EXPECT_NO_THROW(session.StartCommunication());
    EXPECT_EQ(opened, (std::vector<std::string>{"COM7", "COM7"}));
    EXPECT_FALSE(session.Port().Lost());
    EXPECT_EQ(session.Status().state, LinkStatus::State::kWaitingSync);
}

// The system's words for a number: one line, no closing full stop, in
// UTF-8; none for a number the system has no words for.
TEST(Win32Driver, SystemWordsForAnErrorNumber) {
    const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(denied.empty());
    EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
    EXPECT_NE(denied.back(), '.') << denied;
    EXPECT_EQ(SystemErrorText(0x2000ABCD), "");
    EXPECT_EQ(WithSystemText("ReadFile function failed (win error code: 5)", ERROR_ACCESS_DENIED),
              "ReadFile function failed (win error code: 5) \u2014 " + denied + ".");
    std::printf("system's words for error 5: %s\n", denied.c_str());
}

}  // namespace
}  // namespace vpdiag
