/*
 * Wraps the POSIX pipe calls so that no read or write here waits: both ends are made non-blocking,
 * and a read or write interrupted by a signal is tried again.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/pipe_os.h"

namespace vpsim::pipe_os {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void Make(int& readEnd, int& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) ThrowErrno("pipe2");
    readEnd = fds[0];
    writeEnd = fds[1];
}

void Close(int fd) { ::close(fd); }

std::size_t BytesWaiting(int readEnd) {
    int n = 0;
    if (::ioctl(readEnd, FIONREAD, &n) != 0) ThrowErrno("FIONREAD");
    return static_cast<std::size_t>(n);
}

std::size_t Read(int readEnd, std::uint8_t* buf, std::size_t n) {
    if (n == 0) return 0;
    for (;;) {
        ssize_t r = ::read(readEnd, buf, n);
        // A result of 0 means the write end is closed; to the caller it looks like an empty pipe.
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        ThrowErrno("read");
    }
}

bool WriteByte(int writeEnd, std::uint8_t b) {
    for (;;) {
        ssize_t r = ::write(writeEnd, &b, 1);
        if (r == 1) return true;
        if (r < 0 && errno == EINTR) continue;
        // A full pipe ends here with EAGAIN: the byte is not written and not retried.
        return false;
    }
}

}  // namespace vpsim::pipe_os
