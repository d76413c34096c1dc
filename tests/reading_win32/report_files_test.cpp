// Report files through the Win32 seam, under Wine: a UTF-8 name outside
// ASCII made the system's own, the file whole or not at all, and private to
// the user (a protected DACL with this user alone).
#include <windows.h>
// windows.h first: the access control functions need its types.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reading/report_files.h"

using namespace vpdiag;

namespace {

std::wstring Wide(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string Utf8(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n,
                          nullptr, nullptr);
    return s;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(Wide(path).c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

Reading Sample() {
    Reading r;
    r.started = WallClock::time_point(std::chrono::seconds(1772370000));
    r.finished = r.started + std::chrono::seconds(42);
    r.toolVersion = "1.0.0";
    r.port = "COM2";
    r.originalNumber = "ТНВД №1";
    r.serialNumber = "123456789 ABCD";
    r.faults = std::vector<Fault>{{0x50, 7, "Датчик положения дозатора"}};
    r.job = {"Иванов", "", ""};
    return r;
}

// The file names in `folder`.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

class ReportFilesWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = Utf8(temp) + "vpdiag отчёты " + std::to_string(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryW(Wide(folder_).c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::string& name : Files(folder_))
            ::DeleteFileW(Wide(folder_ + "\\" + name).c_str());
        ::RemoveDirectoryW(Wide(folder_).c_str());
    }
    std::string Path(const char* name) const { return folder_ + "\\" + name; }
    std::string folder_;
};

TEST_F(ReportFilesWin32, WritesEachFormatUnderANameOutsideAscii) {
    const Reading reading = Sample();
    const std::string pdf = Path("отчёт.pdf");
    ASSERT_EQ(SaveReport(reading, pdf), "");
    const std::string bytes = Slurp(pdf);
    EXPECT_EQ(bytes.rfind("%PDF-1.", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    // The fonts went in: the PDF is the same one Linux writes, not a stub.
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
    EXPECT_NE(bytes.find("DejaVuSans-Bold"), std::string::npos);

    ASSERT_EQ(SaveReport(reading, Path("отчёт.txt")), "");
    EXPECT_EQ(Slurp(Path("отчёт.txt")), RenderText(BuildReport(reading)));
    ASSERT_EQ(SaveReport(reading, Path("отчёт.JSON")), "");
    EXPECT_EQ(Slurp(Path("отчёт.JSON")), ReportJsonText(reading));

    // An older report of the name is replaced whole.
    Reading changed = reading;
    changed.serialNumber = "CHANGED";
    ASSERT_EQ(SaveReport(changed, Path("отчёт.txt")), "");
    EXPECT_EQ(Slurp(Path("отчёт.txt")), RenderText(BuildReport(changed)));

    std::vector<std::string> files = Files(folder_);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"отчёт.JSON", "отчёт.pdf", "отчёт.txt"}));
}

TEST_F(ReportFilesWin32, FailuresGiveTheSystemsReasonAndLeaveNothing) {
    EXPECT_EQ(SaveReport(Sample(), Path("report.doc")),
              "Cannot save the report as \"" + Path("report.doc") +
                  "\": choose a name ending in .pdf, .txt or .json.");
    const std::string missing = Path("нет\\report.pdf");
    const std::string error = SaveReport(Sample(), missing);
    const std::string head = "Cannot save the report to \"" + missing + "\": ";
    ASSERT_EQ(error.rfind(head, 0), 0u) << error;
    EXPECT_GT(error.size(), head.size()) << "the system's reason is missing";
    EXPECT_TRUE(Files(folder_).empty());
}

// The SIDs a file's DACL lets in, and whether it is protected.
struct Access {
    std::vector<std::wstring> allowed;
    bool isProtected = false;
};

Access AccessOf(const std::string& path) {
    Access access;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
        access.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        wchar_t* sid = nullptr;
        if (::ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid)) {
            access.allowed.emplace_back(sid);
            ::LocalFree(sid);
        }
    }
    ::LocalFree(descriptor);
    return access;
}

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool ok = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    wchar_t* sid = nullptr;
    if (!ok ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        return {};
    std::wstring text = sid;
    ::LocalFree(sid);
    return text;
}

// The report gets a protected DACL with one entry, this user's. Wine keeps
// no security descriptor as given: it turns it into the Unix mode and back,
// adding the system (S-1-5-18) and dropping the protection, so what shows
// here is what matters: the user may, no one else but the system may, and
// not everyone (S-1-1-0), as a file written without that DACL would let
// everyone read under Wine.
TEST_F(ReportFilesWin32, AReportIsPrivateToTheUser) {
    const std::string path = Path("private.pdf");
    ASSERT_EQ(SaveReport(Sample(), path), "");
    const std::wstring user = UserSid();
    ASSERT_FALSE(user.empty());
    const Access access = AccessOf(path);
    EXPECT_NE(std::find(access.allowed.begin(), access.allowed.end(), user), access.allowed.end());
    for (const std::wstring& sid : access.allowed)
        EXPECT_TRUE(sid == user || sid == L"S-1-5-18") << Utf8(sid);

    const std::string plain = Path("plain.txt");
    std::ofstream(Wide(plain).c_str()) << "x";
    const Access open = AccessOf(plain);
    EXPECT_NE(std::find(open.allowed.begin(), open.allowed.end(), L"S-1-1-0"), open.allowed.end())
        << "a plain file is not readable by everyone here: the check above shows nothing";
}

}  // namespace
