// The system's facts about a port on Linux: the driver's name from sysfs.
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "port/port_name.h"
#include "session/adapter_check.h"

namespace vpdiag {

std::string AdapterDriverName(const std::string& portName) {
    const PortTarget target = ResolvePortName(portName);
    if (target.kind != PortTarget::Kind::kDevice) return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    // /dev/serial/by-id/... links to /dev/ttyUSB0; its driver is that of
    // /sys/class/tty/ttyUSB0/device.
    const fs::path device = fs::canonical(target.devicePath, ec);
    if (ec) return {};
    const fs::path driver =
        fs::read_symlink(fs::path("/sys/class/tty") / device.filename() / "device" / "driver", ec);
    if (ec) return {};
    return driver.filename().string();
}

std::optional<int> FtdiLatencyTimerMs(const std::string&) { return std::nullopt; }

}  // namespace vpdiag
