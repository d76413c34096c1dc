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

namespace {

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// UTF-8 to the system's UTF-16 and back.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n,
                              nullptr, nullptr);
    return s;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsFolder(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// %LOCALAPPDATA%: the user's own, never roamed or shared. Without it there is
// no folder for the traces (no fallback to a shared temporary folder).
std::string StateHome() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local && *local) return Utf8(local);
    return {};
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsSeparator(folder.back())) return folder + name;
    return folder + '\\' + name;
}

std::string FolderOf(const std::string& file) {
    const std::size_t at = file.find_last_of("\\/");
    if (at == std::string::npos) return {};
    // "C:\x" is in "C:\", "\x" in "\".
    if (at == 0 || (at == 2 && file[1] == ':')) return file.substr(0, at + 1);
    return file.substr(0, at);
}

// A folder under the user's profile inherits the profile's access rights,
// which are the user's alone.
std::error_code MakePrivateFolder(const std::string& folder) {
    if (folder.empty() || IsFolder(Wide(folder))) return {};
    if (const std::string parent = FolderOf(folder); !parent.empty() && parent != folder)
        if (std::error_code up = MakePrivateFolder(parent)) return up;
    if (!::CreateDirectoryW(Wide(folder).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return LastError();
    return {};
}

// The C runtime ignores fopen's "x": the file is created by CreateFileW, then
// handed to stdio. Others may read it but not write or delete it while it is
// open; that sharing mode is the lock InUse() tests. Paths are wide, as the
// file system's.
std::FILE* OpenForWriting(const std::string& file, bool replace, std::error_code& ec) {
    const HANDLE h =
        ::CreateFileW(Wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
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

bool InUse(const std::string& file) {
    // Refused for sharing while a writer holds it: a session still writes it.
    const HANDLE h = ::CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

std::vector<FileEntry> RegularFiles(const std::string& folder, std::string_view extension) {
    std::vector<FileEntry> found;
    WIN32_FIND_DATAW d{};
    const HANDLE h = ::FindFirstFileExW(Wide(Join(folder, "*")).c_str(), FindExInfoBasic, &d,
                                        FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
        if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
        const std::string name = Utf8(d.cFileName);
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::uint64_t size =
            (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
        found.push_back({Join(folder, name), size});
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
    return found;
}

// One file: the same volume and the same index on it. Opened for its
// attributes only, which a writer's sharing mode never refuses.
bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const HANDLE h = ::CreateFileW(Wide(*paths[i]).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const BOOL ok = ::GetFileInformationByHandle(h, &info[i]);
        ::CloseHandle(h);
        if (!ok) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool RemoveFile(const std::string& file) { return ::DeleteFileW(Wide(file).c_str()) != 0; }

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::tm ToUtc(std::time_t t) {
    std::tm tm{};
    ::gmtime_s(&tm, &t);
    return tm;
}

}  // namespace vpdiag::trace::files
