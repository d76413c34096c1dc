/*
 * Lists the fixed names first, then the devices found, then the demo port, and compares two looks
 * at the devices to write the note. The second look and the wait before it happen only when the
 * first found a USB adapter and brltty is installed. The list keeps the first look, so a device
 * named in the note is still in it.
 */
#include "cli/port_list.h"

#include <algorithm>

#include "cli/cli_text.h"
#include "port/port_name.h"

namespace vpdiag::cli {

namespace {

// A USB serial adapter's node, or a link to one (/dev/serial/by-id/usb-...).
bool UsbSerial(const std::string& path) {
    return path.find("ttyUSB") != std::string::npos || path.find("ttyACM") != std::string::npos ||
           path.find("/dev/serial/by-id/usb-") == 0;
}

}  // namespace

PortListing ListPorts(const PortListSources& sources, const TranslateFn& tr) {
    PortListing out;
    for (int n = 1; n <= 4; ++n) out.list += "Com" + std::to_string(n) + "\n";
    const auto devices = sources.devices();
    std::vector<std::string> usb;
    for (const auto& [path, description] : devices) {
        out.list += path + (description.empty() ? "" : " \u2014 " + description) + "\n";
        if (UsbSerial(path)) usb.push_back(path);
    }
    out.list += std::string(kDemoPortName) + "\n";
    // Without a USB adapter brlttyInstalled is not even called.
    if (usb.empty() || !sources.brlttyInstalled()) return out;

    sources.wait(kVanishWatch);
    const auto later = sources.devices();
    for (const std::string& path : usb) {
        // Matched by path: an adapter that came back as ttyUSB1 instead of ttyUSB0 counts as gone.
        const bool still =
            std::any_of(later.begin(), later.end(), [&](const auto& d) { return d.first == path; });
        if (still) continue;
        //: %1: the device that went away, e.g. /dev/ttyUSB0.
        const char* text = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::cli::PortList",
            "%1 went away right after it appeared. brltty, installed here, takes CH340 and "
            "CP210x adapters for braille displays. If you use no braille display, remove it "
            "(sudo apt remove brltty) and plug the adapter in again.");
        // The path goes in after the translation, which is looked up by the text with its %1 in
        // place.
        out.note += Arg(tr ? tr("vpdiag::cli::PortList", text) : std::string(text), path) + "\n";
    }
    return out;
}

}  // namespace vpdiag::cli
