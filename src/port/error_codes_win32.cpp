#include <windows.h>

#include "port/error_codes.h"

namespace vpdiag {

int port_error::NotOpen() { return ERROR_INVALID_HANDLE; }
int port_error::NoSuchPort() { return ERROR_FILE_NOT_FOUND; }

PortErrorKind ClassifyPortError(int code) {
    switch (static_cast<DWORD>(code)) {
        // CreateFile of a COM port another program holds is refused as access
        // denied: Windows opens serial ports exclusively.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return PortErrorKind::kBusy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_UNIT:
            return PortErrorKind::kNoDevice;
        default:
            return PortErrorKind::kOther;
    }
}

// What a USB serial adapter's driver answers once it is pulled out.
bool IsDeviceGone(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEV_NOT_EXIST:
            return true;
        default:
            return false;
    }
}

}  // namespace vpdiag
