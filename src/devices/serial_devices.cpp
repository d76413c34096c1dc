/*
 * Turns raw tty records into a sorted device list, working only from the records passed in and
 * keeping no state between calls. Each record is filtered by its parent, then given a path and a
 * description from the first udev property that yields text. A built-in flag travels beside each
 * device for the sort and is dropped from the result.
 */
#include "devices/serial_devices.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace vpdiag {

namespace {

constexpr const char kByIdPrefix[] = "/dev/serial/by-id/";

std::string Property(const RawTtyRecord& r, const std::string& key) {
    auto it = r.properties.find(key);
    return it == r.properties.end() ? std::string() : it->second;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev's *_ENC properties keep the device's own string with every character
// that is unsafe in a property escaped as \xNN ("FT232R\x20USB\x20UART").
std::string DecodeUdevString(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string; a cut-off or malformed escape is copied as it
        // stands. For \x20 the value is 2 * 16 + 0 = 32, a blank, and the index then skips the
        // three characters after the backslash.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && HexDigit(s[i + 2]) >= 0 &&
            HexDigit(s[i + 3]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3])));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The plain ID_VENDOR / ID_MODEL replace blanks with '_'.
std::string Unscore(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

// The device's own vendor or model string. usb_id falls back to the bare
// hexadecimal id when the adapter carries no string descriptor (many CH340
// clones); that says nothing, so the hardware database's name is used then.
std::string DeviceString(const RawTtyRecord& r, const std::string& what) {
    const std::string id = Property(r, "ID_" + what + "_ID");
    std::string own = Property(r, "ID_" + what + "_ENC");
    own = own.empty() ? Unscore(Property(r, "ID_" + what)) : DecodeUdevString(own);
    // Trimmed before the tests below, so a string of nothing but blanks counts as missing and the
    // database name is used.
    own = Trim(own);
    if (!own.empty() && (id.empty() || own != id)) return own;
    return Trim(Property(r, "ID_" + what + "_FROM_DATABASE"));
}

bool IEquals(char a, char b) {
    // The casts matter for bytes above 127: tolower is undefined for a negative char.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

std::string Describe(const RawTtyRecord& r) {
    const std::string vendor = DeviceString(r, "VENDOR");
    const std::string model = DeviceString(r, "MODEL");
    // Some adapters repeat the maker in the product string.
    const bool modelNamesVendor = !vendor.empty() && model.size() >= vendor.size() &&
                                  std::equal(vendor.begin(), vendor.end(), model.begin(), IEquals);
    std::string text;
    // Vendor "FTDI" with model "ftdi FT232R" gives the model alone. With both empty the text stays
    // empty and the fallbacks below are tried in turn.
    if (modelNamesVendor || vendor.empty()) {
        text = model;
    } else if (model.empty()) {
        text = vendor;
    } else {
        text = vendor + " " + model;
    }
    if (text.empty()) text = Trim(Unscore(Property(r, "ID_SERIAL")));
    if (text.empty()) text = Property(r, "ID_USB_DRIVER");
    if (text.empty()) text = r.parentDriver;
    return text;
}

std::string StablePath(const RawTtyRecord& r) {
    std::string best;
    for (const std::string& link : r.devlinks) {
        // A device can have several by-id links; taking the smallest makes the choice independent
        // of their order in the record.
        if (StartsWith(link, kByIdPrefix) && (best.empty() || link < best)) best = link;
    }
    return best.empty() ? r.devnode : best;
}

bool IsSerialPort(const RawTtyRecord& r) {
    if (r.devnode.empty() || r.parentSubsystem.empty()) return false;
    return r.parentDriver != "serial8250";
}

bool IsUsb(const RawTtyRecord& r) {
    return r.parentSubsystem == "usb-serial" || r.parentSubsystem == "usb" ||
           Property(r, "ID_BUS") == "usb";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Walks both strings in step and decides at the first difference. Digit runs are compared as text,
// never converted, so a run of any length cannot overflow. Equal strings give false both ways, as
// std::sort requires.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Skips leading zeros but keeps the last digit, so "000" is compared as "0" and not as
            // an empty run.
            std::size_t iz = i;
            std::size_t jz = j;
            while (iz + 1 < ie && a[iz] == '0') ++iz;
            while (jz + 1 < je && b[jz] == '0') ++jz;
            const std::string_view na(a.data() + iz, ie - iz);
            const std::string_view nb(b.data() + jz, je - jz);
            // Without leading zeros the longer run is the larger number: 2 sorts before 10 by
            // length. At equal length, text order is numeric order, as with 12 and 15.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal values: fewer leading zeros first, so the order is total.
            if (ie - i != je - j) return ie - i < je - j;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // At least one string is used up here; the one with nothing left goes first, so "ttyS" sorts
    // before "ttyS1".
    return a.size() - i < b.size() - j;
}

std::vector<SerialDevice> DescribeSerialDevices(const std::vector<RawTtyRecord>& records) {
    std::vector<std::pair<bool, SerialDevice>> found;  // (built-in, device)
    for (const RawTtyRecord& r : records) {
        if (!IsSerialPort(r)) continue;
        found.push_back({!IsUsb(r), SerialDevice{StablePath(r), Describe(r)}});
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        // The flag is false for USB, so when the two differ, x goes first exactly if it is the USB
        // one.
        if (x.first != y.first) return !x.first;
        return NaturalLess(x.second.path, y.second.path);
    });
    std::vector<SerialDevice> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

}  // namespace vpdiag
