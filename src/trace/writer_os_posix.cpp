/*
 * Picks the state folder from the environment and opens trace files through stdio.
 */
#include <unistd.h>

#include <cstdlib>

#include "trace/writer_os.h"

namespace vpdiag::trace::os {

std::filesystem::path StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value falls through to HOME.
    if (state && *state == '/') return state;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state";
}

std::FILE* OpenFile(const std::filesystem::path& path, bool exclusive) {
    // With "x", fopen fails on an existing file instead of emptying it.
    return std::fopen(path.c_str(), exclusive ? "wx" : "w");
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace vpdiag::trace::os
