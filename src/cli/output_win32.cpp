// Windows has no poll() for pipes; an anonymous pipe put into non-blocking
// mode takes what fits and returns at once. A console or a file never makes
// a writer wait long, so those are written as they are.
#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/output.h"

namespace vpdiag::cli {

namespace {

// The error numbers the caller shows with strerror().
int ToErrno(DWORD e) {
    switch (e) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:  // the pipe is being closed
            return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// The output is the same bytes as on Linux, LF line ends included: scripts
// and JSON readers get what they get there. The C runtime would write CRLF
// to a text-mode stream; this file is always linked (the monitor writes
// through it), so its initialiser switches both streams before main().
const bool kBinaryStreams = [] {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace

WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text) {
    WriteResult r;
    if (text.empty()) return r;
    const int fd = ::_fileno(out);
    const HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        r.error = EBADF;
        return r;
    }
    if (::GetFileType(h) == FILE_TYPE_PIPE) {
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        // Fails on a named pipe's client end opened without the right; that
        // one is then written as it is.
        ::SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    }
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 4096));
    DWORD written = 0;
    if (!::WriteFile(h, text.data(), chunk, &written, nullptr)) {
        r.error = ToErrno(::GetLastError());
        return r;
    }
    r.written = written;
    return r;
}

}  // namespace vpdiag::cli
