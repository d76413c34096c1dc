/*
 * Turns a device list and one remembered name into menu rows. SetDevices replaces the rows of the
 * devices present, and Tick stores a name once Carries finds it. FixedItems and Extras work out
 * the ticks from that name at each call.
 */
#include "presentation/port_menu.h"

#include <algorithm>

#include "port/port_name.h"

namespace vpdiag::presentation {

std::string MenuCaption(std::string text) {
    // Stepping by two passes the '&' and its new twin, "A&B" becoming "A&&B"; stepping by one
    // would find the twin again and never end.
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 2))
        text.insert(at, 1, '&');
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

PortMenu::PortMenu() { SetDevices({}); }

// Leaves ticked_ alone, so a device that goes and is listed again gets its tick back.
void PortMenu::SetDevices(const std::vector<SerialDevice>& devices) {
    devices_ = devices;
    extras_.clear();
    for (const SerialDevice& d : devices_) {
        std::string caption = d.path;
        if (!d.description.empty()) caption += " \u2014 " + d.description;
        extras_.push_back({d.path, MenuCaption(std::move(caption)), false});
    }
    extras_.push_back({kDemoPortName, MenuCaption(kDemoPortName), false});
}

bool PortMenu::Carries(std::string_view name) const {
    // "COM1" fails here but still passes below if a device of that name is present.
    for (const Fixed& f : kFixed)
        if (f.name == name) return true;
    return std::any_of(extras_.begin(), extras_.end(),
                       [&](const PortMenuItem& e) { return SameName(e.name, name); });
}

bool PortMenu::Tick(std::string_view name) {
    if (!Carries(name)) return false;
    ticked_ = std::string(name);
    return true;
}

std::vector<PortMenuItem> PortMenu::FixedItems() const {
    std::vector<PortMenuItem> items;
    for (const Fixed& f : kFixed)
        items.push_back({std::string(f.name), std::string(f.name), f.name == ticked_});
    return items;
}

std::vector<PortMenuItem> PortMenu::Extras() const {
    std::vector<PortMenuItem> items = extras_;
    // With "Com1" ticked, a present "COM1" is ticked too, beside the fixed item.
    for (PortMenuItem& item : items)
        item.checked = !ticked_.empty() && SameName(item.name, ticked_);
    return items;
}

std::string PortMenu::DescriptionOf(std::string_view name) const {
    for (const SerialDevice& d : devices_)
        if (SameName(d.path, name)) return d.description;
    return {};
}

}  // namespace vpdiag::presentation
