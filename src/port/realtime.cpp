/*
 * Prints the scheduling outcome once per process; later calls print nothing and return false,
 * whatever their result holds.
 */
#include "port/realtime.h"

#include <cstdio>
#include <mutex>

namespace vpdiag {

bool ReportRealtimeOnce(const RealtimeResult& result) {
    static std::once_flag once;
    bool printed = false;
    std::call_once(once, [&] {
        std::fprintf(stderr, "vpdiag: %s\n", DescribeRealtime(result).c_str());
        printed = true;
    });
    return printed;
}

}  // namespace vpdiag
