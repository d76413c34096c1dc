// Windows has no poll() for pipes; an anonymous pipe put into non-blocking
// mode takes what fits and returns at once. A console or a file never makes
// a writer wait long, so those are written as they are. A console is
// written as characters: the C runtime would hand it the UTF-8 bytes, which
// it shows in its own code page (866 or 1251 for Russian Windows).
#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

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

// The console `out` writes to, or null when it is something else.
HANDLE ConsoleOf(std::FILE* out) {
    const int fd = ::_fileno(out);
    if (fd < 0) return nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return nullptr;
    return h;
}

bool WriteConsoleText(HANDLE console, std::string_view text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    std::size_t at = 0;
    while (at < w.size()) {
        // In pieces the console takes, never between the halves of a surrogate pair.
        std::size_t chunk = std::min<std::size_t>(w.size() - at, 8192);
        if (chunk > 1 && at + chunk < w.size() && IS_HIGH_SURROGATE(w[at + chunk - 1])) --chunk;
        DWORD done = 0;
        if (!::WriteConsoleW(console, w.data() + at, static_cast<DWORD>(chunk), &done, nullptr) ||
            done == 0) {
            errno = ToErrno(::GetLastError());
            return false;
        }
        at += done;
    }
    return true;
}

}  // namespace

bool WriteText(std::FILE* out, std::string_view text) {
    const HANDLE console = ConsoleOf(out);
    if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // What the stream still holds goes first, in order.
    if (std::fflush(out) != 0) return false;
    return WriteConsoleText(console, text);
}

WriteResult WriteWithoutWaiting(std::FILE* out, std::string_view text) {
    WriteResult r;
    if (text.empty()) return r;
    if (const HANDLE console = ConsoleOf(out)) {
        if (WriteConsoleText(console, text)) {
            r.written = text.size();
        } else {
            r.error = errno;
        }
        return r;
    }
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
