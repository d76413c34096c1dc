// The settings file on Windows, under Wine: where it lives, what the Win32
// window wrote through the system's profile functions before (ANSI, or UTF-16
// with a byte order mark), read and written back as UTF-8 with a workshop
// name outside ASCII, and a private file as an access list for the user alone.
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/private_acl_win32.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace vpdiag {
namespace {

using testing_support::TempFolder;

std::wstring Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(TempFolder::Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The profile functions' own reading of a key, as the Win32 window reads it.
std::wstring Profile(const std::string& path, const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[256] = {};
    const DWORD n = GetPrivateProfileStringW(section, key, L"", buffer, 256, Wide(path).c_str());
    return std::wstring(buffer, n);
}

// Sets an environment variable of this process for one scope.
class Env {
  public:
    Env(const wchar_t* name, const std::wstring& value) : name_(name) {
        if (const wchar_t* old = _wgetenv(name)) old_ = old;
        _wputenv_s(name, value.c_str());
    }
    ~Env() { _wputenv_s(name_, old_.c_str()); }

  private:
    const wchar_t* name_;
    std::wstring old_;
};

TEST(SettingsWin32, TheFoldersAreAppDataAndLocalAppData) {
    Env app(L"APPDATA", L"C:\\users\\mech\\AppData\\Roaming");
    Env local(L"LOCALAPPDATA", L"C:\\users\\\u0418\u0432\u0430\u043D\\AppData\\Local");
    EXPECT_EQ(DefaultSettingsFile(), "C:\\users\\mech\\AppData\\Roaming\\vpdiag\\vpdiag.ini");
    EXPECT_EQ(UserDataFolder(), "C:\\users\\Иван\\AppData\\Local\\vpdiag");
}

// What the Win32 window wrote before in UTF-16 (the profile functions keep a
// file in UTF-16 that begins with its byte order mark).
TEST(SettingsWin32, AUtf16FileOfTheProfileFunctionsIsReadAndWrittenBackAsUtf8) {
    TempFolder dir;
    const std::string path = dir.file("vpdiag.ini");
    std::ofstream(TempFolder::Path(path), std::ios::binary) << std::string("\xFF\xFE", 2);
    ASSERT_TRUE(WritePrivateProfileStringW(L"ui", L"language", L"ru", Wide(path).c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"maker", L"webAddress", L"https://example.org/a,b;c",
                                           Wide(path).c_str()));
    ASSERT_EQ(Bytes(path).substr(0, 2), "\xFF\xFE");

    SettingsFile settings(path);
    EXPECT_EQ(settings.Get(keys::kLanguage), "ru");
    EXPECT_EQ(settings.Get(keys::kWebAddress), "https://example.org/a,b;c");
    ASSERT_TRUE(settings.Set(keys::kWorkshopName, "Мастерская «Дизель», №1")) << settings.Error();

    const std::string bytes = Bytes(path);
    EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(bytes.find("workshopName=\"Мастерская «Дизель», №1\"\r\n"), std::string::npos)
        << bytes;
    SettingsFile again(path);
    EXPECT_EQ(again.Get(keys::kWorkshopName), "Мастерская «Дизель», №1");
    EXPECT_EQ(again.Get(keys::kLanguage), "ru");
    EXPECT_EQ(again.Get(keys::kWebAddress), "https://example.org/a,b;c");
    // The Win32 window, still on the profile functions, reads its keys there.
    EXPECT_EQ(Profile(path, L"ui", L"language"), L"ru");
}

// What the Win32 window wrote before in the ANSI code page (the profile
// functions make a new file so): a character of that code page outside ASCII
// comes back as that character.
TEST(SettingsWin32, AnAnsiFileOfTheProfileFunctionsIsRead) {
    TempFolder dir;
    const std::string path = dir.file("vpdiag.ini");
    // A letter the code page holds: é in the Western ones, Ж in the Cyrillic.
    std::wstring letter;
    for (const wchar_t* candidate : {L"\u00E9", L"\u0416"}) {
        BOOL lost = FALSE;
        char out[8];
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, candidate, 1, out, sizeof out,
                                nullptr, &lost) == 1 &&
            !lost && static_cast<unsigned char>(out[0]) >= 0x80) {
            letter = candidate;
            break;
        }
    }
    ASSERT_FALSE(letter.empty()) << "code page " << GetACP() << " holds neither é nor Ж";
    const std::wstring value = L"Caf" + letter + L" & Co";
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"report", L"workshopName", value.c_str(), Wide(path).c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"ui", L"language", L"en", Wide(path).c_str()));
    SettingsFile settings(path);
    const int n = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), utf8.data(), n,
                        nullptr, nullptr);
    EXPECT_EQ(settings.Get(keys::kWorkshopName), utf8);
    ASSERT_TRUE(settings.Set(keys::kWorkshopAddress, "Line 1\nLine 2"));
    EXPECT_EQ(SettingsFile(path).Get(keys::kWorkshopName), utf8);
    EXPECT_EQ(SettingsFile(path).Get(keys::kLanguage), "en");
}

// The current user's SID, as security descriptor strings name it.
std::wstring MySid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

// Who an item's access list lets in: the SDDL names of its allowing entries.
std::vector<std::wstring> LetIn(const std::string& path) {
    std::vector<std::wstring> who;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS ||
        !dacl) {
        return {L"(no access list: everyone)"};
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) break;
        if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        wchar_t* text = nullptr;
        ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text);
        who.push_back(text ? text : L"?");
        LocalFree(text);
    }
    LocalFree(sd);
    return who;
}

// Private on Windows: a protected access list with one entry, the user's,
// on the file and on the folders made for it. Wine keeps a file's access
// list only as Unix modes, shows a list made from them, and leaves an
// existing file's list as it was (SetNamedSecurityInfoW succeeds without
// effect): so the list asked of Windows is checked here as it is asked, and
// what Wine shows for a folder and a file made with it is the user and the
// system alone. Narrowing a file that exists is shown on Linux only.
TEST(SettingsWin32, APrivateFileIsTheUsersAlone) {
    const std::wstring me = MySid();
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(PrivateAccessListText(true), L"D:P(A;OICI;FA;;;" + me + L")");
    EXPECT_EQ(PrivateAccessListText(false), L"D:P(A;;FA;;;" + me + L")");

    TempFolder dir;
    ASSERT_TRUE(MakePrivateFolder(dir.file("private")));
    const std::string path = dir.file("private/vpdiag.ini");
    SettingsFile settings(path);
    ASSERT_TRUE(settings.KeepPrivate()) << settings.Error();
    ASSERT_TRUE(settings.Set(keys::kHistoryPassword, "s3cret"));
    for (const std::string& item : {dir.file("private"), path}) {
        const std::vector<std::wstring> who = LetIn(item);
        EXPECT_NE(std::find(who.begin(), who.end(), me), who.end()) << item;
        for (const std::wstring& sid : who) {
            EXPECT_TRUE(sid == me || sid == L"S-1-5-18") << item;  // the user, or SYSTEM
        }
    }
    EXPECT_TRUE(IsPrivateFile(path));
    EXPECT_EQ(SettingsFile(path).Get(keys::kHistoryPassword), "s3cret");
}

}  // namespace
}  // namespace vpdiag
