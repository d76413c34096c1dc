// The history on Windows, under Wine: under %LOCALAPPDATA%, in a folder
// outside ASCII, the file and its folders the user's alone (a protected
// access list naming the user, where Linux has its modes 0600 and 0700).
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>

#include "history_test.h"
#include "settings/settings.h"

namespace vpdiag::history_test {

const char* ThisSystem() { return "windows"; }

namespace {

std::wstring Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Who an item's access list lets in: the SIDs of its allowing entries.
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

TEST(HistoryWin32, UnderLocalAppDataInAFolderOutsideAsciiAndTheUsersAlone) {
    testing_support::TempFolder dir("vpdiag-Иван");
    const std::wstring local = Wide(dir.file("AppData/Local"));
    const std::wstring old = _wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"";
    _wputenv_s(L"LOCALAPPDATA", local.c_str());
    HistoryConfig config;
    config.sqlitePath = HistoryConfig::DefaultSqlitePath();
    _wputenv_s(L"LOCALAPPDATA", old.c_str());
    EXPECT_EQ(config.sqlitePath, dir.file("AppData/Local/vpdiag/history.sqlite"));

    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    HistoryEvent e = Event(EventKind::Faults, 1, "ТНВД №1", {{0x50, 7}});
    e.originalNumber = kHostile;
    ASSERT_EQ(store->Record(e).status, RecordResult::Stored);
    const auto events = store->Events({}, 10, 0, &error);
    ASSERT_EQ(events.size(), 1u) << error;
    EXPECT_EQ(events[0].originalNumber, kHostile);
    EXPECT_EQ(events[0].serialNumber, "ТНВД №1");

    // The folders made for the history and the file: the user's alone (and
    // the system's), whatever the folder above allowed. Wine shows a list made
    // from the Unix modes it gave them (settings_win32_test checks the list
    // asked for); the log (-wal), which SQLite makes and which takes what its
    // folder passes on, Wine makes with its usual modes: not shown here.
    const std::wstring me = MySid();
    for (const std::string& item :
         {dir.file("AppData/Local/vpdiag"), dir.file("AppData/Local"), config.sqlitePath}) {
        const std::vector<std::wstring> who = LetIn(item);
        EXPECT_NE(std::find(who.begin(), who.end(), me), who.end()) << item;
        for (const std::wstring& sid : who) {
            EXPECT_TRUE(sid == me || sid == L"S-1-5-18") << item;  // the user, or SYSTEM
        }
    }
    EXPECT_TRUE(IsPrivateFile(config.sqlitePath));
}

}  // namespace
}  // namespace vpdiag::history_test
