// The Windows watcher watches nothing: brltty does not exist there, and the
// port menu lists the COM ports afresh each time it opens.
#include <utility>

#include "devices/device_watcher.h"

namespace vpdiag {

std::unique_ptr<DeviceWatcher> WatchSerialDevices(std::function<void()> changed) {
    (void)changed;
    return std::make_unique<DeviceWatcher>();
}

}  // namespace vpdiag
