#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/output.h"

namespace vpdiag::cli {

WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text) {
    WriteResult r;
    if (text.empty()) return r;
    const int fd = ::fileno(out);
    if (fd < 0) {
        r.error = EBADF;
        return r;
    }
    // A pipe or a terminal that reports room takes a write of up to PIPE_BUF
    // bytes without blocking; a regular file always does.
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) {
        if (errno != EINTR) r.error = errno;
        return r;
    }
    if (ready == 0) return r;
    if (p.revents & (POLLERR | POLLNVAL)) {
        // POLLERR on a pipe: its reader is gone. write() says which error.
        const ssize_t n = ::write(fd, text.data(), 1);
        if (n < 0) {
            r.error = errno;
        } else {
            r.written = static_cast<std::size_t>(n);
        }
        return r;
    }
    const std::size_t chunk = std::min<std::size_t>(text.size(), PIPE_BUF);
    const ssize_t n = ::write(fd, text.data(), chunk);
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) r.error = errno;
        return r;
    }
    r.written = static_cast<std::size_t>(n);
    return r;
}

bool WriteText(std::FILE* out, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace vpdiag::cli
