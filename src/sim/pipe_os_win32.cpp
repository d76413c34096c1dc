// An anonymous pipe of the C runtime, in binary mode. It cannot be made
// non-blocking, so a read asks only for what PeekNamedPipe says is there, and
// the pipe is made large enough that the unit's writes never wait for a
// tester that reads.
#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sim/pipe_os.h"

namespace vpsim::pipe_os {

namespace {

constexpr unsigned kPipeSize = 1u << 20;

[[noreturn]] void ThrowErrno(const char* what, int e) {
    throw std::system_error(e, std::generic_category(), what);
}

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

void Make(int& readEnd, int& writeEnd) {
    int fds[2];
    if (::_pipe(fds, kPipeSize, _O_BINARY | _O_NOINHERIT) != 0) ThrowErrno("_pipe", errno);
    readEnd = fds[0];
    writeEnd = fds[1];
}

void Close(int fd) { ::_close(fd); }

std::size_t BytesWaiting(int readEnd) {
    DWORD available = 0;
    if (!::PeekNamedPipe(Handle(readEnd), nullptr, 0, nullptr, &available, nullptr))
        ThrowErrno("PeekNamedPipe", EIO);
    return available;
}

std::size_t Read(int readEnd, std::uint8_t* buf, std::size_t n) {
    const std::size_t want = std::min(n, BytesWaiting(readEnd));
    if (want == 0) return 0;
    const int r = ::_read(readEnd, buf, static_cast<unsigned>(want));
    if (r < 0) ThrowErrno("read", errno);
    return static_cast<std::size_t>(r);
}

bool WriteByte(int writeEnd, std::uint8_t b) { return ::_write(writeEnd, &b, 1) == 1; }

}  // namespace vpsim::pipe_os
