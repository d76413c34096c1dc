#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "trace/files.h"

namespace vpdiag::trace::files {

namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

}  // namespace

// %LOCALAPPDATA%: the user's own, never roamed or shared. Without it there is
// no folder for the traces (no fallback to a shared temporary folder).
fs::path StateHome() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local && *local) return local;
    return {};
}

// A folder under the user's profile inherits the profile's access rights,
// which are the user's alone.
std::error_code MakePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return {};
    fs::create_directories(folder, ec);
    return ec;
}

// The C runtime ignores fopen's "x": the file is created by CreateFileW, then
// handed to stdio. Others may read it but not write or delete it while it is
// open; that sharing mode is the lock InUse() tests. Paths are wide, as the
// file system's.
std::FILE* OpenForWriting(const fs::path& file, bool replace, std::error_code& ec) {
    const HANDLE h =
        ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      replace ? OPEN_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return nullptr;
    }
    auto fail = [&](std::error_code e) -> std::FILE* {
        ::CloseHandle(h);
        ec = e;
        return nullptr;
    };
    // A named pipe, a console or a device would hang or swallow the trace.
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return fail(std::make_error_code(std::errc::invalid_argument));
    if (replace && !::SetEndOfFile(h)) return fail(LastError());
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) return fail(std::make_error_code(std::errc::too_many_files_open));
    std::FILE* f = ::_fdopen(fd, "wb");
    if (!f) {
        ::_close(fd);
        ec = std::make_error_code(std::errc::not_enough_memory);
        return nullptr;
    }
    ec.clear();
    return f;
}

bool InUse(const fs::path& file) {
    // Refused for sharing while a writer holds it: a session still writes it.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::tm ToUtc(std::time_t t) {
    std::tm tm{};
    ::gmtime_s(&tm, &t);
    return tm;
}

}  // namespace vpdiag::trace::files
