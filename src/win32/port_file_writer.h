// Writes the port file (port.ini in the working folder) for a choice in the
// port menu: exactly the name, no line break. Replaced whole or not at all:
// a failed write leaves the former file as it was.
#pragma once

#include <string>

namespace vpdiag::win32 {

// Throws DiagError("Cannot create file port.ini") when it cannot be written.
void WritePortFile(const std::string& name);

}  // namespace vpdiag::win32
