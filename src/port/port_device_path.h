// What a serial device's path looks like on this platform, for ResolvePortName.
#pragma once

#include <string>

namespace vpdiag::detail {

// A name that already is a device path and is used as it is: "/dev/..." on
// Linux, "\\.\..." on Windows.
bool IsDevicePath(const std::string& name);
// The device of the n-th serial port, "ComN" (n >= 1): /dev/ttyS(n-1) on
// Linux, \\.\COMn on Windows (the prefix reaches COM10 and above too).
std::string ComDevicePath(long n);

}  // namespace vpdiag::detail
