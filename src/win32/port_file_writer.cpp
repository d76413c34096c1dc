#include "win32/port_file_writer.h"

#include <windows.h>

#include "kline/port_file.h"
#include "port/errors.h"
#include "win32/text.h"

namespace vpdiag::win32 {

namespace {

bool WriteWhole(const std::wstring& path, DWORD disposition, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

}  // namespace

void WritePortFile(const std::string& name) {
    const std::wstring target = Widen(kPortFile);
    const std::wstring temporary = target + L".new";
    // A new file beside it, then moved over it: never half a name.
    if (WriteWhole(temporary, CREATE_ALWAYS, name)) {
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        DeleteFileW(temporary.c_str());
    } else {
        // Only where the folder takes no new file is an existing port.ini
        // written in place.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            WriteWhole(target, TRUNCATE_EXISTING, name))
            return;
    }
    throw DiagError(std::string("Cannot create file ") + kPortFile);
}

}  // namespace vpdiag::win32
