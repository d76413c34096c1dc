// Tells when serial devices come and go while a window is open, so that the
// port menu follows a cable plugged in or pulled, and an adapter that brltty
// takes away a second after it appeared can be named although no port was
// opened on it. No Qt, no windows.h: the presentation holds one.
#pragma once

#include <functional>
#include <memory>

namespace vpdiag {

// Watching ends when the watcher is destroyed: after the destructor returns
// `changed` is not called again, and no call of it is under way.
class DeviceWatcher {
  public:
    DeviceWatcher() = default;
    virtual ~DeviceWatcher() = default;
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;
};

// Starts watching the ttys: `changed` is called on a thread of the watcher's
// own each time one is added or removed. It says only that something
// changed; the caller lists the devices again. Never throws for a system
// that cannot be watched (no udev, as in a container, or Windows, where
// brltty does not exist and the menu is listed afresh as it opens): the
// watcher then never calls.
std::unique_ptr<DeviceWatcher> WatchSerialDevices(std::function<void()> changed);

}  // namespace vpdiag
