// Where port.ini lives on Windows, under Wine in the private prefix. The
// program is started by in_program_files.sh in a folder under Program Files
// that it cannot write and that holds no port.ini, as an installed copy is;
// VPDIAG_TEST_READONLY_PORTABLE names another such folder that does hold one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kline/port_file.h"
#include "port/errors.h"

namespace vpdiag {
namespace {

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());  // the test's names are ASCII
}

std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

std::wstring UsersFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    EXPECT_GT(n, 0u) << "Wine sets %APPDATA%";
    return std::wstring(buffer) + L"\\vpdiag";
}

std::optional<std::string> ReadBytes(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    ::CloseHandle(h);
}

// Each test starts without the user's port file and in the folder it was
// started in, and leaves both so.
class PortFilePlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        started_ = CurrentDirectory();
        users_ = UsersFolder() + L"\\port.ini";
        ::DeleteFileW(users_.c_str());
    }
    void TearDown() override {
        ::DeleteFileW(users_.c_str());
        ::SetCurrentDirectoryW(started_.c_str());
    }
    // Whether a new file can be made in the working directory.
    static bool WorkingDirectoryTakesFiles() {
        const HANDLE h = ::CreateFileW(L"probe.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    }

    std::wstring started_;
    std::wstring users_;
};

TEST_F(PortFilePlaceTest, InstalledCopyKeepsTheChoiceInTheUsersFolder) {
    ASSERT_NE(started_.find(L"\\Program Files\\"), std::wstring::npos);
    ASSERT_FALSE(WorkingDirectoryTakesFiles()) << "the program's folder must not be writable";
    ASSERT_FALSE(ReadBytes(L"port.ini"));

    // No port file anywhere yet: the start-up's error, as ever.
    EXPECT_FALSE(ReadPortFile());
    // The menu's Com2.
    ASSERT_NO_THROW(WritePortFile("Com2"));
    EXPECT_EQ(ReadBytes(users_), std::string("Com2"));
    EXPECT_FALSE(ReadBytes(L"port.ini")) << "nothing beside the program";
    EXPECT_EQ(ReadPortFile(), std::string("Com2"));
}

TEST_F(PortFilePlaceTest, PortableCopyKeepsItsPortFileBesideIt) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"vpdiag-portable-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    WriteBytes(L"port.ini", "Com3\r\nrest");

    EXPECT_EQ(ReadPortFile(), std::string("Com3\r\nrest"));
    ASSERT_NO_THROW(WritePortFile("Com4"));
    EXPECT_EQ(ReadBytes(folder + L"\\port.ini"), std::string("Com4"));
    EXPECT_FALSE(ReadBytes(users_)) << "the user's file is not made";

    ::DeleteFileW(L"port.ini");
    ::SetCurrentDirectoryW(started_.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// A port.ini beside a program in a folder the user cannot write is still the
// one used: it is read, and a choice fails as it always did, leaving it.
TEST_F(PortFilePlaceTest, PortFileInAFolderThatCannotBeWrittenStaysTheOne) {
    const char* folder = std::getenv("VPDIAG_TEST_READONLY_PORTABLE");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(::SetCurrentDirectoryW(Wide(folder).c_str()));
    ASSERT_FALSE(WorkingDirectoryTakesFiles());

    EXPECT_EQ(ReadPortFile(), std::string("Com1"));
    try {
        WritePortFile("Com2");
        ADD_FAILURE() << "written";
    } catch (const DiagError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file port.ini");
    }
    EXPECT_EQ(ReadBytes(L"port.ini"), std::string("Com1"));
    EXPECT_FALSE(ReadBytes(users_));
}

}  // namespace
}  // namespace vpdiag
