#include <windows.h>

#include <string>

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

// Once its USB adapter is pulled out, a driver answers the open handle with
// ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_BAD_COMMAND,
// ERROR_DEVICE_REMOVED or a code of its own: nothing tells a pulled adapter
// from a failing one, and neither will carry the dialogue again until the
// port is opened afresh. Only a port that is not open has nothing to lose.
// (An operation the tool cancelled itself never reaches here as an error:
// ERROR_OPERATION_ABORTED here is an abort the driver made on its own.)
bool IsDeviceGone(int code) {
    return code != 0 && static_cast<DWORD>(code) != ERROR_INVALID_HANDLE;
}

std::string SystemErrorText(int code) {
    if (code == 0) return {};
    wchar_t* buffer = nullptr;
    // Language 0: the thread's, else the user's, else the system's.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr) return {};
    std::wstring words(buffer, n);
    ::LocalFree(buffer);
    // "Access is denied.\r\n": the line end, blanks and the full stop go.
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    // A message of several lines is one line here.
    std::wstring line;
    for (const wchar_t c : words) {
        if (c == L'\r') continue;
        line += c == L'\n' ? L' ' : c;
    }
    words = line;
    if (words.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, words.data(), static_cast<int>(words.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, words.data(), static_cast<int>(words.size()), text.data(),
                              size, nullptr, nullptr);
    return text;
}

}  // namespace vpdiag
