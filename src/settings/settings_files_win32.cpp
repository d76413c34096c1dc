/*
 * Finds, reads and replaces the settings file on Windows, where privacy rests on an access list
 * instead of mode bits. Paths are UTF-8 outside and become UTF-16 for the system calls. One class
 * builds the list from the SID of the process's user; it is given to private files and folders as
 * they are created, or put on an existing file. A replacement is written and flushed to a
 * temporary file beside the target, closed, and then moved over it. When text is decoded, its
 * encoding decides whether the caller must treat the lines as unescaped.
 */
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "settings/ini.h"
#include "settings/private_acl_win32.h"
#include "settings/settings.h"
#include "settings/settings_files.h"

namespace vpdiag {

namespace {

std::wstring Wide(const std::string& s) {
    // The conversion call reports an error for a length of zero, so empty text is answered first.
    if (s.empty()) return {};
    // The first call, without a buffer, only gives the length, and the second fills the string. As
    // the size is passed in, no closing zero is counted.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Utf8(const wchar_t* w, int length) {
    if (length <= 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    return s;
}
std::string Utf8(const std::wstring& w) { return Utf8(w.data(), static_cast<int>(w.size())); }

std::string LastErrorText() {
    // The code is read before anything else, because the calls below may replace it.
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? Utf8(text, static_cast<int>(::wcslen(text))) : std::string();
    if (text) ::LocalFree(text);
    // System messages end in a full stop and a line end: "Access is denied.\r\n" becomes "Access
    // is denied", and the code follows as " (win error code: 5)". A code without a message leaves
    // only that last part.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message + " (win error code: " + std::to_string(code) + ")";
}

// %APPDATA% or %LOCALAPPDATA%: the variable where it is set (as the trace's
// folder takes it), else the shell's folder of the account.
std::string UserFolder(const wchar_t* variable, int csidl) {
    if (const wchar_t* value = ::_wgetenv(variable); value && *value)
        return Utf8(value, static_cast<int>(::wcslen(value)));
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return Utf8(folder, static_cast<int>(::wcslen(folder)));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsFolder(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, the folder bit too, so a missing path would
    // pass for a folder without the first test.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The account this process runs as.
std::vector<BYTE> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The first query has no buffer and serves to learn the size. If it gives none, the result
    // stays empty, which callers take as a failure.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::vector<BYTE> sid;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID s = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        // The SID lies inside `buffer`, which ends with this function, so its bytes are copied
        // out.
        sid.assign(static_cast<BYTE*>(s), static_cast<BYTE*>(s) + ::GetLengthSid(s));
    }
    ::CloseHandle(token);
    return sid;
}

// An access list that lets the current user alone in: one entry, full
// access, passed on to what a folder holds; nothing inherited from above.
class PrivateAcl {
  public:
    // The descriptor points into acl_ and the attributes point at the descriptor, so the object
    // must stay in place, uncopied, while a system call uses them.
    explicit PrivateAcl(bool folder) : sid_(CurrentUserSid()) {
        // Without a SID ok_ stays false, and the object then hands out null and applies nothing.
        if (sid_.empty()) return;
        PSID sid = sid_.data();
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so this is four more
        // than needed: a 28-byte SID gives 8 + 12 + 28 = 48 where 44 would do.
        const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        acl_.resize(size);
        PACL acl = Acl();
        const DWORD inherit = folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
        // Each step needs the one before, and the first failure leaves ok_ false.
        // SE_DACL_PROTECTED keeps entries of the folder above from being added to the list.
        ok_ = ::InitializeAcl(acl, size, ACL_REVISION) &&
              ::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) &&
              ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
              ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
              ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    bool ok() const { return ok_; }
    PACL Acl() { return reinterpret_cast<PACL>(acl_.data()); }
    // Null attributes mean default rights to the create calls, not private ones, so ok() must be
    // checked before this is passed on.
    SECURITY_ATTRIBUTES* Attributes() { return ok_ ? &attributes_ : nullptr; }
    SECURITY_DESCRIPTOR* Descriptor() { return ok_ ? &descriptor_ : nullptr; }
    // Puts the list on an existing file or folder, in place of what it had.
    bool ApplyTo(const std::wstring& path) {
        // The PROTECTED flag also cuts off what the path inherited; without it the entries from
        // the folder above would remain beside the new one.
        return ok_ && ::SetNamedSecurityInfoW(
                          const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, Acl(), nullptr) == ERROR_SUCCESS;
    }

  private:
    // The user's SID as raw bytes, empty when it could not be read.
    std::vector<BYTE> sid_;
    // The list with its single entry. It is sized once, before descriptor_ takes its address, and
    // must not grow afterwards.
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
};

// The missing folders above are made first, with the same privacy; existing ones keep their access
// list. The recursion ends at a folder that exists or at one FolderOf returns unchanged, such as
// "C:\".
bool MakeFoldersWith(const std::string& folder, bool makePrivate) {
    if (folder.empty() || IsFolder(Wide(folder))) return true;
    if (const std::string parent = FolderOf(folder); !parent.empty() && parent != folder)
        if (!MakeFoldersWith(parent, makePrivate)) return false;
    PrivateAcl acl(true);
    // Going on without a list would make the folder with inherited rights, so this fails instead.
    if (makePrivate && !acl.ok()) return false;
    // A folder made by another process since the check above is accepted.
    return ::CreateDirectoryW(Wide(folder).c_str(), makePrivate ? acl.Attributes() : nullptr) ||
           ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::wstring PrivateAccessListText(bool folder) {
    PrivateAcl acl(folder);
    wchar_t* text = nullptr;
    // The conversion runs only on a complete list. It allocates the text, which is copied below
    // before it is freed.
    if (!acl.ok() ||
        !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            acl.Descriptor(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return {};
    }
    std::wstring out = text;
    ::LocalFree(text);
    return out;
}

std::string DefaultSettingsFile() {
    const std::string folder = UserFolder(L"APPDATA", CSIDL_APPDATA);
    if (folder.empty()) return {};
    return JoinPath(JoinPath(folder, "vpdiag"), "vpdiag.ini");
}

std::string UserDataFolder() {
    const std::string folder = UserFolder(L"LOCALAPPDATA", CSIDL_LOCAL_APPDATA);
    return folder.empty() ? std::string() : JoinPath(folder, "vpdiag");
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Either slash at the end of the folder is enough, so "C:/" and "x" give "C:/x".
    if (folder.empty() || IsSeparator(folder.back())) return folder + name;
    return folder + '\\' + name;
}

std::string FolderOf(const std::string& file) {
    const std::size_t at = file.find_last_of("\\/");
    if (at == std::string::npos) return ".";
    // "C:\x" is in "C:\", "\x" in "\".
    if (at == 0 || (at == 2 && file[1] == ':')) return file.substr(0, at + 1);
    return file.substr(0, at);
}

bool MakePrivateFolder(const std::string& folder) { return MakeFoldersWith(folder, true); }

bool MakePrivateFile(const std::string& file) {
    const std::wstring path = Wide(file);
    PrivateAcl acl(false);
    if (!acl.ok()) return false;
    // OPEN_ALWAYS uses the access list only when it creates the file; an existing one is opened
    // with the list it has. The wide sharing lets other programs keep the file open meanwhile.
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   acl.Attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // After a successful OPEN_ALWAYS the last error tells an existing file from a new one. It must
    // be read before CloseHandle, which may change it.
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    ::CloseHandle(h);
    // A new file is checked for having taken the list, and gets it explicitly if not. An existing
    // file has its list replaced in either case.
    return created ? IsPrivateFile(file) || acl.ApplyTo(path) : acl.ApplyTo(path);
}

bool IsPrivateFile(const std::string& file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // `dacl` points into `descriptor`, so the descriptor is freed only after the loop has looked
    // at the entries.
    if (::GetNamedSecurityInfoW(Wide(file).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // Private: a list (none would let everyone in) whose every entry that
    // lets someone in names the current user, or the operating system itself
    // (SYSTEM, no other user: the system's own folders keep it so).
    std::vector<BYTE> me = CurrentUserSid();
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    const bool haveSystem = ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
    // A null list is refused, while a list without entries passes, since it lets no one in. If the
    // user's SID is unknown the answer is no.
    bool ok = dacl != nullptr && !me.empty();
    for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
            ok = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // An entry that denies access only takes rights away, so it does not matter whom it names.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        // Other kinds of entry are laid out differently and are not examined; a file that has one
        // counts as not private.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ok = false;
            break;
        }
        // The SID is stored in the entry itself, beginning at SidStart. The first one that is
        // neither the user nor SYSTEM ends the loop with false.
        const PSID who = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        ok = ::EqualSid(who, me.data()) || (haveSystem && ::EqualSid(who, system));
    }
    ::LocalFree(descriptor);
    return ok;
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace settings_files {

bool MakeFolders(const std::string& folder) { return MakeFoldersWith(folder, false); }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A missing file or folder leaves `bytes` empty and counts as success, so a first start
        // without settings is no error.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        error = LastErrorText();
        return false;
    }
    char buffer[8192];
    DWORD n = 0;
    bool ok = true;
    // At the end of the file ReadFile succeeds with zero bytes, while an error makes `ok` false.
    // Both end the loop, and `ok` tells them apart.
    while ((ok = ::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) && n > 0)
        bytes.append(buffer, n);
    if (!ok) error = LastErrorText();
    ::CloseHandle(h);
    return ok;
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes, bool makePrivate,
                      std::string& error) {
    if (!MakeFolders(FolderOf(path))) {
        error = LastErrorText();
        return false;
    }
    const std::wstring target = Wide(path);
    // A file that was private stays so, even when the caller did not ask for it. The choice falls
    // before the temporary file is created, so the list is on it from the start.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && IsPrivateFile(path))
        makePrivate = true;
    static std::atomic<unsigned> counter{0};
    // The process number and the counter keep the temporary names of parallel writers apart.
    const std::wstring temp = target + L".new" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter.fetch_add(1));
    PrivateAcl acl(false);
    if (makePrivate && !acl.ok()) {
        error = LastErrorText();
        return false;
    }
    // CREATE_NEW fails on a name already taken instead of writing into that file, and the sharing
    // mode 0 keeps others out while it is filled.
    const HANDLE h =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, makePrivate ? acl.Attributes() : nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastErrorText();
        return false;
    }
    DWORD written = 0;
    // Empty text needs no write. Otherwise a short count is a failure too, so a truncated file
    // does not replace the old one.
    bool ok = bytes.empty() ||
              (::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    // The data is flushed before the move, so that the target's name does not pass to a file still
    // waiting in the cache.
    ok = ok && ::FlushFileBuffers(h);
    if (!ok) error = LastErrorText();
    ::CloseHandle(h);
    // The move comes after CloseHandle: the handle shares nothing, and while it was open the file
    // could not be renamed.
    if (ok && !::MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastErrorText();
        ok = false;
    }
    // Whatever failed, only the temporary file is removed; the target still has its old content.
    if (!ok) ::DeleteFileW(temp.c_str());
    return ok;
}

std::string DecodeText(const std::string& bytes, bool& legacy) {
    legacy = false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16, as the profile functions write a file that began so.
        legacy = true;
        // The two bytes of the mark are left out, and an odd last byte is dropped: 7 bytes give 2
        // units.
        std::wstring w((bytes.size() - 2) / 2, L'\0');
        for (std::size_t i = 0; i < w.size(); ++i) {
            // The low byte comes first: 0x1F 0x04 becomes 0x041F.
            w[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                        (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        }
        return Utf8(w);
    }
    // The UTF-8 mark is cut off, or it would stand before the first line's '[' and hide that
    // section header.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    // ValidUtf8 changes only bytes that are not valid, so an unchanged result proves the text is
    // UTF-8.
    if (ini::ValidUtf8(bytes) == bytes) return bytes;
    // Not UTF-8: the ANSI code page the profile functions write in.
    legacy = true;
    const int n =
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return Utf8(w);
}

// Reload starts with this and changes it only when the text holds a '\n', so an existing file
// keeps its own line end.
const char* NativeLineEnd() { return "\r\n"; }

// With this answer SameKey compares keys in lower case, so "UI/Language" finds "ui/language".
bool KeysIgnoreCase() { return true; }

}  // namespace settings_files

}  // namespace vpdiag
