// What a port name names: the one place where "ComN", a device path and the
// built-in demo are told apart.
#pragma once

#include <string>

namespace vpdiag {

// The port name of the built-in simulated control unit (matched in any case).
inline constexpr char kDemoPortName[] = "Demo";

struct PortTarget {
    enum class Kind {
        kNone,    // names nothing this tool can open
        kDevice,  // a serial device at `devicePath`
        kDemo,    // the built-in simulated unit
    };
    Kind kind = Kind::kNone;
    std::string devicePath;
};

// "ComN" in any letter case is /dev/ttyS(N-1) on Linux and \\.\COMN on
// Windows; a name starting with "/" (Linux) or "\\.\" (Windows) is a device
// path used as it is; "Demo" in any case is the built-in demo.
PortTarget ResolvePortName(const std::string& portName);

}  // namespace vpdiag
