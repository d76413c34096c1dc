// The monitor's output on Windows: written through stdio. A console or a
// pipe that is not read holds the loop here (Windows offers no readiness
// test for an anonymous pipe's writer); a failed write is reported.
#include <cerrno>

#include "cli/output.h"

namespace vpdiag::cli {

WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text) {
    WriteResult r;
    if (text.empty()) return r;
    errno = 0;
    r.written = std::fwrite(text.data(), 1, text.size(), out);
    if (std::fflush(out) != 0 || r.written < text.size()) r.error = errno != 0 ? errno : EIO;
    return r;
}

}  // namespace vpdiag::cli
