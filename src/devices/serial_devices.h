// Serial devices present on this machine, for the port menu: the USB K-line
// adapters (FTDI, CH340, PL2303, CDC-ACM) that "Com1".."Com4" do not reach,
// and the built-in ports that really exist.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vpdiag {

struct SerialDevice {
    std::string
        path;  // /dev/serial/by-id/... where udev made one, else the device node; "COM3" on Windows
    std::string description;  // e.g. "FTDI FT232R USB UART"; empty when nothing is known
};

// One tty as udev reports it, reduced to what the choice and the description need.
struct RawTtyRecord {
    std::string sysname;                // "ttyUSB0"
    std::string devnode;                // "/dev/ttyUSB0"
    std::vector<std::string> devlinks;  // "/dev/serial/by-id/...", "/dev/serial/by-path/..."
    std::map<std::string, std::string>
        properties;  // udev properties (ID_VENDOR, ID_MODEL_ENC, ...)
    // The hardware behind the tty: the nearest ancestor that is not one of the
    // serial core's own "serial-base" layers (kernels since 6.5 put a port and
    // a controller device between the tty and the hardware). Both are empty for
    // virtual terminals, pseudo terminals and the console, which have no parent.
    std::string parentSubsystem;  // "usb-serial", "usb", "pnp", "pci", "platform", ...
    std::string parentDriver;     // "ftdi_sio", "cdc_acm", "serial", "serial8250", ...
};

// Every tty udev knows of, as plain records. Never throws for an unreadable or
// missing device tree: it then returns what it could read, possibly nothing.
std::vector<RawTtyRecord> EnumerateTtyRecords();

// Keeps the records that are real serial ports, picks each one's stable path
// and description, and sorts them.
//
// Kept: ttys with a hardware parent, except the slots of the generic
// "serial8250" platform device. That device holds the kernel's fixed table of
// legacy 8250 lines (4 by default, up to 32) whether or not a UART answers at
// those addresses, so on most PCs /dev/ttyS1..S31 are phantoms that fail on
// the first setting. Ports the firmware actually describes come with their own
// parent (ACPI/PnP, a PCI card, an SoC UART driver). The alternative, opening
// each port and asking TIOCGSERIAL for its type, would toggle DTR/RTS on a
// live adapter and needs access to the node, which a user outside "dialout"
// does not have - not something to do while a menu opens.
//
// Order: USB adapters first, then the other ports; within each group by path
// in natural order (digit runs compare as numbers, so ttyS2 comes before
// ttyS10). /dev/serial/by-id paths sort before bare /dev/tty* nodes.
std::vector<SerialDevice> DescribeSerialDevices(const std::vector<RawTtyRecord>& records);

// DescribeSerialDevices(EnumerateTtyRecords()).
std::vector<SerialDevice> ListSerialDevices();

// Path comparison in natural order, exposed for the menu's own sorting.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace vpdiag
