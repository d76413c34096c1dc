/*
 * Accepts the device prefix only at position 0 and builds numbered paths with it.
 */
#include <string>

#include "port/port_device_path.h"

namespace vpdiag::detail {

bool IsDevicePath(const std::string& name) { return name.rfind("\\\\.\\", 0) == 0; }

std::string ComDevicePath(long n) { return "\\\\.\\COM" + std::to_string(n); }

}  // namespace vpdiag::detail
