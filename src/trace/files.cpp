// What the trace's system seam shares on every platform.
#include <chrono>
#include <cstdio>

#include "trace/files.h"

namespace vpdiag::trace::files {

std::string UtcStamp(bool forName) {
    const auto now = std::chrono::system_clock::now();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Whole seconds and fraction come from the same reading, so they cannot disagree at a second's
    // turn.
    const std::tm tm = ToUtc(static_cast<std::time_t>(us / 1000000));
    char buf[64];
    std::strftime(buf, sizeof buf, forName ? "%Y%m%dT%H%M%S" : "%Y-%m-%dT%H:%M:%S", &tm);
    char frac[16];
    // Padded to six digits, 42 microseconds give ".000042Z"; unpadded, the names would not sort by
    // time.
    std::snprintf(frac, sizeof frac, ".%06lldZ", static_cast<long long>(us % 1000000));
    return std::string(buf) + frac;
}

}  // namespace vpdiag::trace::files
