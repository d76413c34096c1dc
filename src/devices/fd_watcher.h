// The POSIX half of the device watcher, apart from udev: a thread that
// waits on one file descriptor and, beside it, on a stop signal of its own,
// so that the watcher ends at once when destroyed. Not for Windows.
#pragma once

#include <functional>
#include <thread>

#include "devices/device_watcher.h"

namespace vpdiag {

class FdWatcher final : public DeviceWatcher {
  public:
    // Each time `fd` is readable, `receive` reads one event from it and says
    // whether `changed` is to be told. Both run on the watcher's thread;
    // `fd` stays the caller's and must outlive the watcher. The thread ends
    // when the watcher is destroyed, or when `fd` is hung up or invalid.
    // Throws std::system_error when the stop signal or the thread cannot be
    // made.
    FdWatcher(int fd, std::function<bool()> receive, std::function<void()> changed);
    ~FdWatcher() override;

  private:
    void Run();

    int fd_;
    int stop_;  // an eventfd, written by the destructor
    std::function<bool()> receive_;
    std::function<void()> changed_;
    std::thread thread_;
};

}  // namespace vpdiag
