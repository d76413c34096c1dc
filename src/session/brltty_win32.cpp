#include "session/brltty.h"

namespace vpdiag {

// brltty takes no serial adapters on Windows.
bool BrlttyInstalled() { return false; }

}  // namespace vpdiag
