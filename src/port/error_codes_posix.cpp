/*
 * Sorts errno values by two fixed lists, one for what the user is told and one for detecting a
 * lost device.
 */
#include <cerrno>

#include "port/error_codes.h"

namespace vpdiag {

int port_error::NotOpen() { return EBADF; }
int port_error::NoSuchPort() { return ENOENT; }

PortErrorKind ClassifyPortError(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
            return PortErrorKind::kPermission;
        case EBUSY:
            return PortErrorKind::kBusy;
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return PortErrorKind::kNoDevice;
        default:
            return PortErrorKind::kOther;
    }
}

// EIO counts as gone although ClassifyPortError gives kOther for it; ENOENT is kNoDevice there but
// not gone here.
bool IsDeviceGone(int code) { return code == EIO || code == ENXIO || code == ENODEV; }

std::string SystemErrorText(int) { return {}; }

}  // namespace vpdiag
