// The system's facts about a port on Windows: an FTDI adapter's registry key
// (HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\<instance>\Device
// Parameters) holds its PortName ("COM5") and its LatencyTimer in ms.
#include <windows.h>

#include <cctype>
#include <string>

#include "session/adapter_check.h"

namespace vpdiag {

namespace {

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for a negative value, which a signed
    // char above 0x7F would give.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "COM5" from "Com5", "\\.\COM5" or "COM5".
std::string ComName(const std::string& portName) {
    std::string s = Upper(portName);
    // Searching backwards from position 0 matches a prefix only. "\\.\com12", already in upper
    // case, loses its first four characters and becomes "COM12".
    if (s.rfind("\\\\.\\", 0) == 0) s = s.substr(4);
    return s;
}

struct FtdiPort {
    bool found = false;
    std::optional<int> latencyTimerMs;
};

// Walks the two key levels, device then instance, until a PortName equals the wanted name
// regardless of case. A match whose LatencyTimer cannot be read still counts as found, with the
// timer left empty.
FtdiPort FindFtdiPort(const std::string& portName) {
    FtdiPort result;
    const std::string want = ComName(portName);
    HKEY bus = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0, KEY_READ,
                        &bus) != ERROR_SUCCESS)
        return result;
    char device[256];
    for (DWORD i = 0;; ++i) {
        // Reset on every round, because the call overwrites it with the length of the name it
        // returned.
        DWORD len = sizeof device;
        if (::RegEnumKeyExA(bus, i, device, &len, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY dev = nullptr;
        if (::RegOpenKeyExA(bus, device, 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
        char instance[256];
        // The match ends this loop through its condition, so control still reaches the closing of
        // dev before the outer loop stops.
        for (DWORD j = 0; !result.found; ++j) {
            DWORD ilen = sizeof instance;
            if (::RegEnumKeyExA(dev, j, instance, &ilen, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            const std::string params = std::string(instance) + "\\Device Parameters";
            char name[64] = {};
            // Leaves the last byte of the zeroed buffer out of reach, so name stays terminated. A
            // longer value makes the call fail and the instance is passed over.
            DWORD nlen = sizeof name - 1;
            DWORD type = 0;
            if (::RegGetValueA(dev, params.c_str(), "PortName", RRF_RT_REG_SZ, &type, name,
                               &nlen) != ERROR_SUCCESS ||
                Upper(name) != want)
                continue;
            result.found = true;
            DWORD timer = 0;
            DWORD tlen = sizeof timer;
            if (::RegGetValueA(dev, params.c_str(), "LatencyTimer", RRF_RT_REG_DWORD, nullptr,
                               &timer, &tlen) == ERROR_SUCCESS)
                result.latencyTimerMs = static_cast<int>(timer);
        }
        ::RegCloseKey(dev);
        if (result.found) break;
    }
    ::RegCloseKey(bus);
    return result;
}

}  // namespace

// A port that is not found under FTDIBUS gives an empty name, whatever other driver it has.
std::string AdapterDriverName(const std::string& portName) {
    return FindFtdiPort(portName).found ? "FTDI (FTDIBUS)" : std::string();
}

std::optional<int> FtdiLatencyTimerMs(const std::string& portName) {
    return FindFtdiPort(portName).latencyTimerMs;
}

}  // namespace vpdiag
