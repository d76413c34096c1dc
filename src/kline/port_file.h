// The port file and the opening of the port it names.
#pragma once

#include <string>

#include "dialogue/link.h"

namespace vpdiag {

inline constexpr char kPortFile[] = "port.ini";

// The first line of the text (CR, LF or CR LF ends a line), unchanged.
std::string FirstLine(const std::string& text);
// Reads the port file and opens the port it names (UI thread).
void OpenPort(Link& l);

}  // namespace vpdiag
