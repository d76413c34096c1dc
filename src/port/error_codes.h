// The error numbers the port reports, which are the platform's own: errno on
// Linux, Win32 error codes on Windows. The two overlap (2 is ENOENT and
// ERROR_FILE_NOT_FOUND, but 5 is EIO and ERROR_ACCESS_DENIED, 13 is EACCES
// and ERROR_INVALID_DATA), so each platform has its own table
// (error_codes_posix.cpp, error_codes_win32.cpp) and nothing compares a code
// with a constant of the other.
#pragma once

#include <string>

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

// The error numbers of a device that is gone: unplugged, or its driver
// unbound. On Windows any error of an open port but a port that is not open
// (a pulled USB adapter answers ERROR_ACCESS_DENIED as often as
// ERROR_GEN_FAILURE, ERROR_DEVICE_REMOVED or ERROR_BAD_COMMAND, and other
// drivers yet other codes); on Linux EIO, ENXIO and ENODEV.
bool IsDeviceGone(int code);

// The system's own words for an error number, in the user's language, as
// UTF-8 without the line end and closing full stop the system puts after
// them; empty where there are none. Windows only: on Linux the number alone
// is shown, as it always was.
std::string SystemErrorText(int code);

// `shown`, the text of a failing step as the user reads it ("... (win error
// code: 5)"), followed by the system's words for `code` where it has any:
// "... (win error code: 5) — Access is denied.". The one place that adds
// them, for the error box, the status line and vpdiag-cli alike.
std::string WithSystemText(std::string shown, int code);

}  // namespace vpdiag
