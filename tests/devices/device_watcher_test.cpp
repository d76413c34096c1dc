// The watcher's thread over a pipe standing in for udev's socket: each byte
// written is one event ('a' added, 'r' removed, 'c' changed). udev itself
// sends nothing inside a container, so the monitor's own events are not
// produced here.
#include "devices/fd_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "devices/device_watcher.h"

namespace vpdiag {
namespace {

class FdWatcherTest : public ::testing::Test {
  protected:
    FdWatcherTest() { EXPECT_EQ(::pipe(fds_), 0); }
    ~FdWatcherTest() override {
        watcher.reset();  // before the pipe it reads
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void Watch() {
        watcher = std::make_unique<FdWatcher>(
            fds_[0],
            [this] {
                char c = 0;
                if (::read(fds_[0], &c, 1) != 1) return false;
                std::lock_guard lock(mutex_);
                read_ += c;
                return c != 'c';
            },
            [this] {
                std::lock_guard lock(mutex_);
                ++told_;
                told_changed_.notify_all();
            });
    }
    void Send(const std::string& events) {
        ASSERT_EQ(::write(fds_[1], events.data(), events.size()),
                  static_cast<ssize_t>(events.size()));
    }
    // Waits until `n` calls came; the bound only keeps a broken watcher
    // from hanging the run.
    int WaitForTold(int n) {
        std::unique_lock lock(mutex_);
        told_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return told_ >= n; });
        return told_;
    }
    std::string Read() {
        std::lock_guard lock(mutex_);
        return read_;
    }

    std::unique_ptr<DeviceWatcher> watcher;

  private:
    int fds_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable told_changed_;
    std::string read_;  // every event received, in order
    int told_ = 0;
};

TEST_F(FdWatcherTest, TellsOfTheEventsReceiveAcceptsOnceEachAndOfNoOthers) {
    Watch();
    Send("cacrca");
    // The last 'a' is told third: every event before it has been read by then.
    EXPECT_EQ(WaitForTold(3), 3);
    EXPECT_EQ(Read(), "cacrca");
}

TEST_F(FdWatcherTest, EndsWhenDestroyedWhileWaiting) {
    Watch();
    Send("a");
    EXPECT_EQ(WaitForTold(1), 1);
    // The thread waits in poll with nothing to read: the destructor must
    // wake it, or this never returns.
    watcher.reset();
    Send("a");
    EXPECT_EQ(Read(), "a");
}

// The real one: with udev or without it (a container), it starts and ends
// at once, and never throws.
TEST(WatchSerialDevices, StartsAndEnds) {
    auto watcher = WatchSerialDevices([] {});
    EXPECT_NE(watcher, nullptr);
    watcher.reset();
}

}  // namespace
}  // namespace vpdiag
