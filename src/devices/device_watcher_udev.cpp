// The Linux device watcher: udev's monitor for the tty subsystem, read on a
// thread of its own. The events are those udev sends once its rules have
// run, so a device added is listed by the time the caller is told.
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "devices/device_watcher.h"
#include "devices/fd_watcher.h"

namespace vpdiag {

FdWatcher::FdWatcher(int fd, std::function<bool()> receive, std::function<void()> changed)
    : fd_(fd),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      receive_(std::move(receive)),
      changed_(std::move(changed)) {
    if (stop_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        ::close(stop_);
        throw;
    }
}

FdWatcher::~FdWatcher() {
    const std::uint64_t one = 1;
    // Written again if a signal interrupts it: nothing else stops the thread.
    while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(stop_);
}

void FdWatcher::Run() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        // POLLERR on udev's netlink socket: events were dropped (ENOBUFS);
        // the read clears it and says so.
        if (fds[0].revents & (POLLIN | POLLERR)) {
            try {
                if (receive_()) changed_();
            } catch (...) {
                // A listener that failed once is told again at the next event.
            }
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLNVAL)) return;
    }
}

namespace {

struct WatchDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

class UdevWatcher final : public DeviceWatcher {
  public:
    UdevWatcher(std::unique_ptr<udev, WatchDeleter> u,
                std::unique_ptr<udev_monitor, WatchDeleter> monitor, std::function<void()> changed)
        : udev_(std::move(u)),
          monitor_(std::move(monitor)),
          fd_(
              udev_monitor_get_fd(monitor_.get()), [this] { return Receive(); },
              std::move(changed)) {}

  private:
    // One event: a tty added or removed is told; "change", "bind" and the
    // like are not. A read that failed as events were dropped is told too:
    // what was dropped is not known.
    bool Receive() {
        std::unique_ptr<udev_device, WatchDeleter> dev(udev_monitor_receive_device(monitor_.get()));
        if (!dev) return errno == ENOBUFS;
        const char* action = udev_device_get_action(dev.get());
        if (!action) return false;
        const std::string_view a(action);
        return a == "add" || a == "remove";
    }

    // Declared in this order: the thread ends before the monitor goes.
    std::unique_ptr<udev, WatchDeleter> udev_;
    std::unique_ptr<udev_monitor, WatchDeleter> monitor_;
    FdWatcher fd_;
};

}  // namespace

std::unique_ptr<DeviceWatcher> WatchSerialDevices(std::function<void()> changed) {
    // Anything missing (no udev in a container, no netlink socket, no
    // thread) leaves a watcher that never calls: the menu is then listed
    // afresh only as it opens, as before.
    try {
        std::unique_ptr<udev, WatchDeleter> u(udev_new());
        if (!u) return std::make_unique<DeviceWatcher>();
        std::unique_ptr<udev_monitor, WatchDeleter> monitor(
            udev_monitor_new_from_netlink(u.get(), "udev"));
        if (!monitor ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor.get()) < 0 ||
            udev_monitor_get_fd(monitor.get()) < 0)
            return std::make_unique<DeviceWatcher>();
        return std::make_unique<UdevWatcher>(std::move(u), std::move(monitor), std::move(changed));
    } catch (const std::exception&) {
        return std::make_unique<DeviceWatcher>();
    }
}

}  // namespace vpdiag
