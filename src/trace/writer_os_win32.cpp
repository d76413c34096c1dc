#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>

#include "trace/writer_os.h"

namespace vpdiag::trace::os {

std::filesystem::path StateFolder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local && *local) return local;
    return std::filesystem::temp_directory_path();
}

// The C runtime ignores fopen's "x": an exclusive file is created by
// CreateFileW with CREATE_NEW, then handed to stdio. Paths are wide, as the
// file system's.
std::FILE* OpenFile(const std::filesystem::path& path, bool exclusive) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST
                : e == ERROR_ACCESS_DENIED                          ? EACCES
                : e == ERROR_PATH_NOT_FOUND                         ? ENOENT
                                                                    : EIO;
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, "wb");
    if (!f) ::_close(fd);
    return f;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace vpdiag::trace::os
