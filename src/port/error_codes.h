// The error numbers the port reports, which are the platform's own: errno on
// Linux, Win32 error codes on Windows. The two overlap (2 is ENOENT and
// ERROR_FILE_NOT_FOUND, but 5 is EIO and ERROR_ACCESS_DENIED, 13 is EACCES
// and ERROR_INVALID_DATA), so each platform has its own table
// (error_codes_posix.cpp, error_codes_win32.cpp) and nothing compares a code
// with a constant of the other.
#pragma once

namespace vpdiag {

namespace port_error {
// An operation on a port that is not open (EBADF, ERROR_INVALID_HANDLE).
int NotOpen();
// A port name that names nothing (ENOENT, ERROR_FILE_NOT_FOUND).
int NoSuchPort();
}  // namespace port_error

// What an error code means for the user, as the status line tells it.
enum class PortErrorKind {
    kPermission,  // the port may not be opened
    kBusy,        // another program holds it
    kNoDevice,    // no such port
    kOther,
};
PortErrorKind ClassifyPortError(int code);

// The error numbers of a device that is gone: unplugged, or its driver unbound.
bool IsDeviceGone(int code);

}  // namespace vpdiag
