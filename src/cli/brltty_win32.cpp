#include "cli/port_list.h"

namespace vpdiag::cli {

// brltty takes no serial adapters on Windows.
bool BrlttyInstalled() { return false; }

}  // namespace vpdiag::cli
