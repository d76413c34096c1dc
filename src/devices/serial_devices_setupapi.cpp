// The Windows device list: the ports class of SetupAPI, each device with the
// COM name it was given and its friendly name, as Device Manager shows them.
#include <windows.h>
// windows.h first: SetupAPI's headers need its types.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/serial_devices.h"

namespace vpdiag {

namespace {

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n,
                              nullptr, nullptr);
    return s;
}

std::wstring RegistryText(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property) {
    wchar_t buf[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(
            set, &dev, property, &type, reinterpret_cast<BYTE*>(buf), sizeof buf - 2, nullptr) ||
        type != REG_SZ)
        return {};
    return buf;
}

// The "PortName" value of the device's hardware key: "COM3".
std::wstring PortName(HDEVINFO set, SP_DEVINFO_DATA& dev) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t buf[64] = {};
    DWORD size = sizeof buf - 2;
    DWORD type = 0;
    const LONG r =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return {};
    return buf;
}

// The bus that enumerated the device: the first part of its instance id
// ("USB" in "USB\VID_1A86&PID_7523\5&1A2B"), which is what the enumerator's
// name property gives where the system keeps one.
std::string Enumerator(HDEVINFO set, SP_DEVINFO_DATA& dev) {
    wchar_t id[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &dev, id, 511, nullptr)) return {};
    const std::wstring instance(id);
    return Narrow(instance.substr(0, instance.find(L'\\')));
}

struct Found {
    bool usb;
    SerialDevice device;
};

}  // namespace

// Only present devices with a COM name: printer ports (LPT) share the class.
// USB adapters (enumerated by USB or by FTDI's own bus driver) come first, as
// in the udev list; within each group the names go in natural order.
std::vector<SerialDevice> ListSerialDevices() {
    std::vector<Found> found;
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return {};
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        const std::string port = Narrow(PortName(set, dev));
        if (port.size() < 4 || port.compare(0, 3, "COM") != 0) continue;
        const std::string enumerator = Enumerator(set, dev);
        std::string description = Narrow(RegistryText(set, dev, SPDRP_FRIENDLYNAME));
        if (description.empty()) description = Narrow(RegistryText(set, dev, SPDRP_DEVICEDESC));
        found.push_back({enumerator == "USB" || enumerator == "FTDIBUS", {port, description}});
    }
    ::SetupDiDestroyDeviceInfoList(set);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.usb != b.usb) return a.usb;
        return NaturalLess(a.device.path, b.device.path);
    });
    std::vector<SerialDevice> out;
    out.reserve(found.size());
    for (Found& f : found) out.push_back(std::move(f.device));
    return out;
}

}  // namespace vpdiag
