#include "port/port_name.h"

#include <algorithm>
#include <cstring>

#include "port/port_device_path.h"

namespace vpdiag {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

PortTarget ResolvePortName(const std::string& portName) {
    if (detail::IsDevicePath(portName)) return {PortTarget::Kind::kDevice, portName};
    if (EqualsIgnoringCase(portName, kDemoPortName)) return {PortTarget::Kind::kDemo, {}};
    // "ComN" in any letter case: the N-th serial port.
    if (portName.size() < 4 || !EqualsIgnoringCase(portName.substr(0, 3), "com")) return {};
    const std::string digits = portName.substr(3);
    // No leading zero ("Com01" is not a port name) and no absurd numbers.
    if (digits.size() > 6 || digits[0] == '0') return {};
    long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        n = n * 10 + (c - '0');
    }
    return {PortTarget::Kind::kDevice, detail::ComDevicePath(n)};
}

}  // namespace vpdiag
