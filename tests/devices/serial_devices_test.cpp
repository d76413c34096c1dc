/*
 * Checks how raw tty records become the list of ports offered to the user. Most tests feed
 * hand-made records to DescribeSerialDevices, so they need no hardware: it drops ttys that are not
 * real ports, picks a stable path, builds a readable description and sorts USB adapters ahead of
 * other ports. The ordering of names with numbers in them is tested by itself through NaturalLess.
 * The last two tests run against the machine they are on, and so check only consistency with its
 * file system, not particular devices.
 */
#include "devices/serial_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vpdiag {
namespace {

// Builds a record as the enumeration would deliver it. An empty parent subsystem stands for a tty
// with no hardware behind it, such as a virtual console.
RawTtyRecord Tty(std::string sysname, std::string parentSubsystem, std::string parentDriver,
                 std::map<std::string, std::string> properties = {},
                 std::vector<std::string> devlinks = {}) {
    RawTtyRecord r;
    // Must come before the next line, which moves `sysname` away.
    r.devnode = "/dev/" + sysname;
    r.sysname = std::move(sysname);
    r.parentSubsystem = std::move(parentSubsystem);
    r.parentDriver = std::move(parentDriver);
    r.properties = std::move(properties);
    r.devlinks = std::move(devlinks);
    return r;
}

// What udev reports on a desktop with three USB adapters, a PCI card and an
// on-board port, in the kernel's own (unsorted) order.
std::vector<RawTtyRecord> WorkshopMachine() {
    // Of these twelve records seven are real ports. The virtual ttys have no parent, and the two
    // legacy slots are told from the on-board ports by their "platform" parent and "serial8250"
    // driver together.
    return {
        Tty("tty0", "", ""),
        Tty("ttyS10", "pnp", "serial"),
        Tty("ttyUSB10", "usb-serial", "ch341-uart",
            {{"ID_BUS", "usb"},
             {"ID_VENDOR", "1a86"},
             {"ID_VENDOR_ENC", "1a86"},
             {"ID_VENDOR_ID", "1a86"},
             {"ID_MODEL", "USB_Serial"},
             {"ID_MODEL_ENC", "USB\\x20Serial"},
             {"ID_MODEL_ID", "7523"},
             {"ID_VENDOR_FROM_DATABASE", "QinHeng Electronics"},
             {"ID_MODEL_FROM_DATABASE", "CH340 serial converter"},
             {"ID_USB_DRIVER", "ch341"}},
            {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"}),
        // A phantom slot of the legacy 8250 table.
        Tty("ttyS1", "platform", "serial8250"),
        Tty("ttyUSB0", "usb-serial", "ftdi_sio",
            {{"ID_BUS", "usb"},
             {"ID_VENDOR", "FTDI"},
             {"ID_VENDOR_ENC", "FTDI"},
             {"ID_VENDOR_ID", "0403"},
             {"ID_MODEL", "FT232R_USB_UART"},
             {"ID_MODEL_ENC", "FT232R\\x20USB\\x20UART"},
             {"ID_MODEL_ID", "6001"},
             {"ID_SERIAL", "FTDI_FT232R_USB_UART_A50285BI"},
             {"ID_VENDOR_FROM_DATABASE", "Future Technology Devices International, Ltd"},
             {"ID_MODEL_FROM_DATABASE", "FT232 Serial (UART) IC"},
             {"ID_USB_DRIVER", "ftdi_sio"}},
            {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
             "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}),
        Tty("ptmx", "", ""),
        Tty("ttyS2", "pci", "serial",
            {{"ID_VENDOR_FROM_DATABASE", "Oxford Semiconductor Ltd"},
             {"ID_MODEL_FROM_DATABASE", "OXPCIe952 Dual Native 950 UART"}}),
        Tty("ttyACM0", "usb", "cdc_acm",
            {{"ID_BUS", "usb"},
             {"ID_VENDOR", "Arduino__www.arduino.cc_"},
             {"ID_VENDOR_ENC", "Arduino\\x20\\x28www.arduino.cc\\x29"},
             {"ID_VENDOR_ID", "2341"},
             {"ID_MODEL", "0043"},
             {"ID_MODEL_ENC", "0043"},
             {"ID_MODEL_ID", "0043"},
             {"ID_MODEL_FROM_DATABASE", "Uno R3 (CDC ACM)"},
             {"ID_USB_DRIVER", "cdc_acm"}},
            {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_7583335303535-if00"}),
        Tty("ttyS3", "platform", "serial8250"),
        // Nothing known about it at all (no udev database, no bound driver).
        Tty("ttyUSB9", "usb-serial", ""),
        Tty("console", "", ""),
        Tty("ttyS0", "pnp", "serial"),
    };
}

// A by-id link wins over the device node, but a by-path link does not, so ttyUSB10 keeps its node.
// The device's own strings win over the database: FTDI stays "FTDI". A string that only repeats
// the numeric id is replaced from the database, so "0043" becomes "Uno R3 (CDC ACM)" and "1a86"
// becomes "QinHeng Electronics". With no names at all the driver is shown, and ttyUSB9, lacking
// even that, is still listed with an empty description.
TEST(DescribeSerialDevices, KeepsRealPortsWithStablePathsAndSortsUsbFirst) {
    const std::vector<SerialDevice> got = DescribeSerialDevices(WorkshopMachine());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_7583335303535-if00",
         "Arduino (www.arduino.cc) Uno R3 (CDC ACM)"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART"},
        {"/dev/ttyUSB9", ""},
        {"/dev/ttyUSB10", "QinHeng Electronics USB Serial"},
        {"/dev/ttyS0", "serial"},
        {"/dev/ttyS2", "Oxford Semiconductor Ltd OXPCIe952 Dual Native 950 UART"},
        {"/dev/ttyS10", "serial"},
    };
    // Stops the test on a size mismatch, since the loop would otherwise index past the shorter
    // list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].path, want[i].first) << "entry " << i;
        EXPECT_EQ(got[i].description, want[i].second) << "entry " << i;
    }
}

// The order records arrive in is the kernel's and may vary, so a menu built from them must not
// depend on it.
TEST(DescribeSerialDevices, OrderDoesNotDependOnInputOrder) {
    std::vector<RawTtyRecord> records = WorkshopMachine();
    const std::vector<SerialDevice> first = DescribeSerialDevices(records);
    std::reverse(records.begin(), records.end());
    const std::vector<SerialDevice> second = DescribeSerialDevices(records);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].path, second[i].path);
}

TEST(DescribeSerialDevices, DropsTtysWithoutNodeOrHardware) {
    // In all else a proper USB adapter, so only the missing node can be why it is dropped. The
    // other two records fail for lack of a parent and for being a legacy slot.
    RawTtyRecord noNode = Tty("ttyUSB0", "usb-serial", "ftdi_sio");
    noNode.devnode.clear();
    EXPECT_TRUE(
        DescribeSerialDevices({noNode, Tty("tty1", "", ""), Tty("ttyS4", "platform", "serial8250")})
            .empty());
}

TEST(DescribeSerialDevices, SocUartOnPlatformBusIsKept) {
    // Only the generic legacy table is phantom; a UART the device tree names is real.
    const auto got = DescribeSerialDevices({Tty("ttyS0", "platform", "dw-apb-uart")});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/dev/ttyS0");
    EXPECT_EQ(got[0].description, "dw-apb-uart");
}

// `properties` and `parentDriver` are what the description may draw on; the rest of the record is
// the same for each case.
struct DescriptionCase {
    const char* name;
    std::map<std::string, std::string> properties;
    const char* parentDriver;
    const char* want;
};

// The cases walk down the fallbacks: encoded strings, plain strings, the serial, the USB interface
// driver, then the tty driver. In the plain form underscores become spaces. In the encoded form
// they are kept and an escape takes exactly two hex digits, so "K_LINE\x201" reads as "K_LINE 1".
// Driver names keep their underscores.
TEST(DescribeSerialDevices, DescriptionSources) {
    const DescriptionCase cases[] = {
        {"plain strings when no _ENC form",
         {{"ID_VENDOR", "Silicon_Labs"}, {"ID_MODEL", "CP2102_USB_to_UART_Bridge_Controller"}},
         "cp210x",
         "Silicon Labs CP2102 USB to UART Bridge Controller"},
        {"_ENC keeps the device's underscores",
         {{"ID_VENDOR", "Acme"}, {"ID_MODEL", "K_LINE_1"}, {"ID_MODEL_ENC", "K_LINE\\x201"}},
         "ftdi_sio",
         "Acme K_LINE 1"},
        {"model repeating the vendor is not doubled",
         {{"ID_VENDOR_ENC", "Prolific\\x20Technology\\x20Inc."},
          {"ID_MODEL_ENC", "Prolific\\x20Technology\\x20Inc.\\x20USB-Serial\\x20Controller"}},
         "pl2303",
         "Prolific Technology Inc. USB-Serial Controller"},
        {"bare ids without database give vendor-less model",
         {{"ID_VENDOR", "1a86"}, {"ID_VENDOR_ID", "1a86"}, {"ID_MODEL", "USB_Serial"}},
         "ch341-uart",
         "USB Serial"},
        {"bare ids only fall back to the serial",
         {{"ID_VENDOR", "1a86"},
          {"ID_VENDOR_ID", "1a86"},
          {"ID_MODEL", "7523"},
          {"ID_MODEL_ID", "7523"},
          {"ID_SERIAL", "1a86_7523"},
          {"ID_USB_DRIVER", "ch341"}},
         "ch341-uart",
         "1a86 7523"},
        {"USB interface driver before the tty driver",
         {{"ID_USB_DRIVER", "cdc_acm"}},
         "cdc_acm_tty",
         "cdc_acm"},
        {"broken escape is kept as it is", {{"ID_MODEL_ENC", "Odd\\x2"}}, "", "Odd\\x2"},
    };
    for (const auto& c : cases) {
        const auto got =
            DescribeSerialDevices({Tty("ttyUSB0", "usb-serial", c.parentDriver, c.properties)});
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].description, c.want) << c.name;
    }
}

// usb-a-port0 comes first by name although it is last in the list, so "first" does not mean the
// position udev gave it.
TEST(DescribeSerialDevices, FirstByIdLinkOfSeveralIsTaken) {
    const auto got = DescribeSerialDevices(
        {Tty("ttyUSB0", "usb-serial", "ftdi_sio", {},
             {"/dev/serial/by-path/pci-0:1.0-port0", "/dev/serial/by-id/usb-b-port0",
              "/dev/serial/by-id/usb-a-port0"})});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/dev/serial/by-id/usb-a-port0");
}

// Sorting needs a strict order, so equal names must give false and a pair must not be less both
// ways; several pairs are therefore tried in both directions. A name that is a prefix of another
// comes first. The last pair would overflow if the digits were converted to 64-bit numbers.
TEST(NaturalLess, ComparesDigitRunsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"/dev/ttyS2", "/dev/ttyS10", true},
        {"/dev/ttyS10", "/dev/ttyS2", false},
        {"/dev/ttyS2", "/dev/ttyS2", false},
        {"/dev/ttyS", "/dev/ttyS0", true},
        {"/dev/ttyS0", "/dev/ttyS", false},
        {"/dev/ttyACM1", "/dev/ttyUSB0", true},
        {"a-port9-if00", "a-port10-if00", true},
        {"x7y", "x007y", true},  // same value: fewer zeros first, still a strict order
        {"x007y", "x7y", false},
        {"x0", "x00", true},
        {"ttyS99999999999999999999", "ttyS100000000000000000000", true},  // wider than 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// This machine's own devices: there may be none at all (a container), so only
// what holds for any machine is checked.
TEST(ListSerialDevices, ListsOnlyExistingPaths) {
    const std::vector<SerialDevice> devices = ListSerialDevices();
    for (const SerialDevice& d : devices) {
        EXPECT_TRUE(std::filesystem::exists(d.path)) << d.path;
    }
}

// The enumeration is the unfiltered step before DescribeSerialDevices, so virtual ttys and legacy
// slots must be in it too. Sets are compared because the two sources need not agree on order.
TEST(EnumerateTtyRecords, MatchesTheKernelsTtyClass) {
    const std::vector<RawTtyRecord> records = EnumerateTtyRecords();
    std::set<std::string> enumerated;
    for (const RawTtyRecord& r : records) {
        enumerated.insert(r.sysname);
        // The serial core's port/controller layers are looked through.
        EXPECT_NE(r.parentSubsystem, "serial-base") << r.sysname;
        if (r.sysname == "tty0" || r.sysname == "ptmx" || r.sysname == "console") {
            // The empty parent is what later gets these dropped from the port list, so a wrong
            // parent here would put a console in the menu.
            EXPECT_EQ(r.parentSubsystem, "") << r.sysname;
        }
    }
    std::set<std::string> inSysfs;
    std::error_code ec;
    // With `ec` passed, a missing directory gives an empty loop instead of an exception; the check
    // after the loop then skips the comparison.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
        inSysfs.insert(entry.path().filename().string());
    }
    if (ec) GTEST_SKIP() << "no /sys/class/tty here";
    EXPECT_EQ(enumerated, inSysfs);
}

}  // namespace
}  // namespace vpdiag
