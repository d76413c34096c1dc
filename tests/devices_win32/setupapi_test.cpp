// The port menu's device list on Windows, through SetupAPI itself: devices
// of the ports class are registered in the test's own Wine prefix, listed,
// and removed again.
#include <windows.h>
// windows.h first: SetupAPI's headers need its types.
#include <devguid.h>
#include <gtest/gtest.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "devices/serial_devices.h"

namespace vpdiag {
namespace {

// One device of the ports class, registered for the test's lifetime.
class RegisteredPort {
  public:
    // `instance`: the device's instance id ("USB\VID_0403&PID_6001\A1"); its
    // first part is the bus that enumerated it. `portName` empty: no
    // "PortName" value, as for a device still without its driver.
    RegisteredPort(const std::wstring& instance, const std::wstring& portName,
                   const std::wstring& friendlyName)
        : set_(SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr)) {
        if (set_ == INVALID_HANDLE_VALUE) return;
        dev_.cbSize = sizeof dev_;
        if (!SetupDiCreateDeviceInfoW(set_, instance.c_str(), &GUID_DEVCLASS_PORTS, nullptr,
                                      nullptr, 0, &dev_) ||
            !SetupDiRegisterDeviceInfo(set_, &dev_, 0, nullptr, nullptr, nullptr))
            return;
        registered_ = true;
        if (!friendlyName.empty()) {
            SetupDiSetDeviceRegistryPropertyW(
                set_, &dev_, SPDRP_FRIENDLYNAME,
                reinterpret_cast<const BYTE*>(friendlyName.c_str()),
                static_cast<DWORD>((friendlyName.size() + 1) * sizeof(wchar_t)));
        }
        if (!portName.empty()) {
            HKEY key = SetupDiCreateDevRegKeyW(set_, &dev_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr,
                                               nullptr);
            if (key == INVALID_HANDLE_VALUE) return;
            RegSetValueExW(key, L"PortName", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(portName.c_str()),
                           static_cast<DWORD>((portName.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        ok_ = true;
    }
    ~RegisteredPort() {
        if (registered_) SetupDiRemoveDevice(set_, &dev_);
        if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
    }
    RegisteredPort(const RegisteredPort&) = delete;
    RegisteredPort& operator=(const RegisteredPort&) = delete;

    bool Ok() const { return ok_; }

  private:
    HDEVINFO set_;
    SP_DEVINFO_DATA dev_{};
    bool registered_ = false;
    bool ok_ = false;
};

TEST(SetupApiPorts, UsbAdaptersFirstEachWithItsFriendlyNameInNaturalOrder) {
    RegisteredPort builtIn10(L"ACPI\\PNP0501\\VPDIAG10", L"COM10", L"Communications Port (COM10)");
    RegisteredPort builtIn9(L"ACPI\\PNP0501\\VPDIAG9", L"COM9", L"Communications Port (COM9)");
    RegisteredPort ftdi(L"FTDIBUS\\VID_0403+PID_6001+VPDIAG\\0000", L"COM12",
                        L"USB Serial Port (COM12)");
    RegisteredPort ch340(L"USB\\VID_1A86&PID_7523\\VPDIAG", L"COM11", L"USB-SERIAL CH340 (COM11)");
    RegisteredPort printer(L"ACPI\\PNP0400\\VPDIAG", L"LPT3", L"Printer Port (LPT3)");
    RegisteredPort noDriver(L"USB\\VID_067B&PID_2303\\VPDIAG", L"", L"");
    for (const RegisteredPort* p : {&builtIn10, &builtIn9, &ftdi, &ch340, &printer, &noDriver})
        ASSERT_TRUE(p->Ok()) << "registering a device failed: " << GetLastError();

    std::vector<std::pair<std::string, std::string>> listed;
    for (const SerialDevice& d : ListSerialDevices()) {
        // Only ours: the prefix lists no others, but a machine might.
        if (d.description.find("(COM") != std::string::npos || d.path.rfind("LPT", 0) == 0)
            listed.emplace_back(d.path, d.description);
    }
    const std::vector<std::pair<std::string, std::string>> want = {
        {"COM11", "USB-SERIAL CH340 (COM11)"},
        {"COM12", "USB Serial Port (COM12)"},
        {"COM9", "Communications Port (COM9)"},
        {"COM10", "Communications Port (COM10)"},
    };
    EXPECT_EQ(listed, want);
}

}  // namespace
}  // namespace vpdiag
