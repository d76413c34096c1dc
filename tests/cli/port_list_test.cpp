// --list-ports and the adapter brltty takes away: the listing on fakes of
// the device list, of "brltty is installed" and of the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cli/port_list.h"

namespace vpdiag::cli {
namespace {

using Devices = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char* name;
    Devices first, second;
    bool brltty;
    int looks;         // how often the devices are listed
    const char* gone;  // named in the note; "" for no note
};

class PortListTest : public ::testing::TestWithParam<Case> {};

TEST_P(PortListTest, NamesAnAdapterGoneRightAfterItAppeared) {
    const Case& c = GetParam();
    int looks = 0;
    std::chrono::milliseconds waited{0};
    PortListSources s;
    s.devices = [&] { return ++looks == 1 ? c.first : c.second; };
    s.brlttyInstalled = [&] { return c.brltty; };
    s.wait = [&](std::chrono::milliseconds d) { waited += d; };
    const PortListing listing = ListPorts(s, {});

    // The list is the port menu's, as the first look found it.
    std::string want = "Com1\nCom2\nCom3\nCom4\n";
    for (const auto& [path, description] : c.first)
        want += path + (description.empty() ? "" : " \u2014 " + description) + "\n";
    EXPECT_EQ(listing.list, want + "Demo\n");
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(waited, c.looks == 2 ? kVanishWatch : std::chrono::milliseconds{0});
    if (*c.gone) {
        EXPECT_EQ(listing.note.find(c.gone), 0u) << listing.note;
        EXPECT_NE(listing.note.find("sudo apt remove brltty"), std::string::npos);
    } else {
        EXPECT_EQ(listing.note, "");
    }
}

const Devices kCh340 = {{"/dev/ttyUSB0", "QinHeng CH340 serial converter"}};
const Devices kUart = {{"/dev/ttyS0", ""}};

INSTANTIATE_TEST_SUITE_P(
    Listings, PortListTest,
    ::testing::Values(Case{"taken_by_brltty", kCh340, {}, true, 2, "/dev/ttyUSB0"},
                      Case{"stays", kCh340, kCh340, true, 2, ""},
                      // Without brltty there is nothing to wait for.
                      Case{"no_brltty", kCh340, {}, false, 1, ""},
                      // A plain UART is not brltty's: no second look.
                      Case{"uart_only", kUart, {}, true, 1, ""},
                      Case{"by_id_link",
                           {{"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", ""}},
                           kUart,
                           true,
                           2,
                           "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vpdiag::cli
