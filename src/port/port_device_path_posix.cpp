/*
 * Takes any leading slash as a path and numbers ttyS devices from zero: 1 gives /dev/ttyS0.
 */
#include <string>

#include "port/port_device_path.h"

namespace vpdiag::detail {

bool IsDevicePath(const std::string& name) { return !name.empty() && name[0] == '/'; }

std::string ComDevicePath(long n) { return "/dev/ttyS" + std::to_string(n - 1); }

}  // namespace vpdiag::detail
