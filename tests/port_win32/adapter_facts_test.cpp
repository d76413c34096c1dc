// An FTDI adapter's settings where Windows keeps them, written into the
// tests' private Wine prefix: the adapter check and the status line find its
// LatencyTimer by the port's COM name, however the name is spelt.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "session/adapter_check.h"

namespace vpdiag {
namespace {

constexpr char kFtdiDevice[] =
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+VPDIAGTEST";

class FtdiRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HKEY params = nullptr;
        const std::string key = std::string(kFtdiDevice) + "\\0000\\Device Parameters";
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                    nullptr, &params, nullptr),
                  ERROR_SUCCESS);
        const char name[] = "COM7";
        const DWORD timer = 16;
        EXPECT_EQ(::RegSetValueExA(params, "PortName", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(name), sizeof name),
                  ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExA(params, "LatencyTimer", 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&timer), sizeof timer),
                  ERROR_SUCCESS);
        ::RegCloseKey(params);
    }
    void TearDown() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kFtdiDevice); }
};

TEST_F(FtdiRegistryTest, TheLatencyTimerIsFoundByTheComName) {
    for (const char* name : {"COM7", "Com7", "\\\\.\\COM7"}) {
        EXPECT_EQ(FtdiLatencyTimerMs(name), 16) << name;
        EXPECT_EQ(AdapterDriverName(name), "FTDI (FTDIBUS)") << name;
    }
    // Another port, or one a name merely begins like, has none.
    for (const char* name : {"COM8", "COM70", "Demo"}) {
        EXPECT_FALSE(FtdiLatencyTimerMs(name).has_value()) << name;
        EXPECT_EQ(AdapterDriverName(name), "") << name;
    }
}

}  // namespace
}  // namespace vpdiag
