// The udev half of the device list: every tty udev knows of.
#include <libudev.h>

#include <memory>
#include <string>
#include <utility>

#include "devices/serial_devices.h"

namespace vpdiag {

namespace {

// One deleter type serves all three smart pointers: the overload is picked by the pointer's type,
// and each drops the single reference its udev call handed out.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// udev answers null for something a device lacks, such as a tty without a device node, and
// building a std::string from null is undefined; here it becomes empty text.
std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

std::vector<RawTtyRecord> EnumerateTtyRecords() {
    std::vector<RawTtyRecord> records;
    // Declared before the enumeration and the devices, so it is destroyed after them.
    std::unique_ptr<udev, UdevDeleter> u(udev_new());
    if (!u) return records;
    std::unique_ptr<udev_enumerate, UdevDeleter> en(udev_enumerate_new(u.get()));
    if (!en) return records;
    // Without the subsystem filter the scan would take in devices of other kinds, so a failure
    // here gives an empty list.
    if (udev_enumerate_add_match_subsystem(en.get(), "tty") < 0) return records;
    // A partial scan still lists what it reached.
    udev_enumerate_scan_devices(en.get());

    // The entries belong to the enumeration, so `en` must outlive this loop.
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en.get())) {
        std::unique_ptr<udev_device, UdevDeleter> dev(
            udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        if (!dev) continue;  // gone since the scan (an adapter pulled out)
        RawTtyRecord r;
        r.sysname = Str(udev_device_get_sysname(dev.get()));
        r.devnode = Str(udev_device_get_devnode(dev.get()));
        udev_list_entry* e = nullptr;
        udev_list_entry_foreach(e, udev_device_get_devlinks_list_entry(dev.get())) {
            r.devlinks.push_back(Str(udev_list_entry_get_name(e)));
        }
        udev_list_entry_foreach(e, udev_device_get_properties_list_entry(dev.get())) {
            r.properties[Str(udev_list_entry_get_name(e))] = Str(udev_list_entry_get_value(e));
        }
        // Parents belong to the child device; they are not released here.
        udev_device* parent = udev_device_get_parent(dev.get());
        // Some kernels put serial-base devices between a tty and its hardware. With tty, port,
        // controller, PCI device, the walk passes the middle two and stops at PCI. A parent
        // without a subsystem compares as empty text and ends it too.
        while (parent && Str(udev_device_get_subsystem(parent)) == "serial-base") {
            parent = udev_device_get_parent(parent);
        }
        // A virtual tty has no parent; its two parent fields then stay as the record was created.
        if (parent) {
            r.parentSubsystem = Str(udev_device_get_subsystem(parent));
            r.parentDriver = Str(udev_device_get_driver(parent));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<SerialDevice> ListSerialDevices() {
    return DescribeSerialDevices(EnumerateTtyRecords());
}

}  // namespace vpdiag
