// The port file's system calls on Windows. Paths are UTF-8, as everywhere in
// the tool; the file is read and written as bytes (no text-mode CRLF
// translation), so that it reads back exactly as on Linux.
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>
// windows.h names ReplaceFileW so; ours is the port file's own.
#undef ReplaceFile

#include <algorithm>
#include <string>

#include "kline/port_file.h"

namespace vpdiag::port_file_os {

namespace {

std::wstring Widen(const std::string& s) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n,
                              nullptr, nullptr);
    return s;
}

// %APPDATA% as the process has it (so that a test, or a user, can move it),
// else the shell's roaming application-data folder.
std::wstring ApplicationData() {
    std::wstring folder(MAX_PATH, L'\0');
    DWORD n = ::GetEnvironmentVariableW(L"APPDATA", folder.data(), MAX_PATH);
    if (n > MAX_PATH) {
        folder.resize(n);
        n = ::GetEnvironmentVariableW(L"APPDATA", folder.data(), n);
    }
    if (n > 0 && n < folder.size()) {
        folder.resize(n);
        return folder;
    }
    wchar_t shell[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell)))
        return shell;
    return {};
}

// Whether the working directory has an entry named port.ini. Only a name
// that is certainly missing sends the file elsewhere: one that is there but
// cannot be read (a folder, a locked file) fails as it always did.
bool InWorkingDirectory() {
    if (::GetFileAttributesW(Widen(kPortFile).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD e = ::GetLastError();
    return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string PortFilePath(bool forWriting) {
    if (InWorkingDirectory()) return kPortFile;
    const std::wstring appData = ApplicationData();
    if (appData.empty()) return kPortFile;
    const std::wstring folder = appData + L"\\vpdiag";
    if (forWriting && !::CreateDirectoryW(folder.c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return {};
    return Narrow(folder + L"\\" + Widen(kPortFile));
}

// Only a file on a disk: a directory does not open without backup semantics,
// and a named pipe or a device called port.ini is refused by its type.
std::optional<std::string> ReadRegularFile(const char* path) {
    const HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> text;
    if (::GetFileType(h) == FILE_TYPE_DISK) {
        text.emplace();
        char buf[4096];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buf, got);
        }
    }
    ::CloseHandle(h);
    return text;
}

// Written beside the file, flushed, then moved over it in one step, so that a
// crash leaves the old file or the new one, never half of one.
bool ReplaceFile(const char* path, const std::string& text) {
    const std::wstring target = Widen(path);
    const std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        ok = ::WriteFile(h, text.data() + done, chunk, &put, nullptr) && put > 0;
        done += put;
    }
    if (ok && !::FlushFileBuffers(h)) ok = false;
    if (!::CloseHandle(h)) ok = false;
    if (ok && !::MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok) ::DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace vpdiag::port_file_os
