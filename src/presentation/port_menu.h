// The port menu "Настройки": Com1 to Com4 as the window always had them,
// then the serial ports present with their adapters' descriptions, then
// "Demo", and which of them carries the tick.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "devices/serial_devices.h"

namespace vpdiag::presentation {

struct PortMenuItem {
    std::string name;     // the port's name, as port.ini gets it
    std::string caption;  // as the menu shows it: an '&' is doubled, never a mnemonic
    bool checked = false;
    bool operator==(const PortMenuItem&) const = default;
};

class PortMenu {
  public:
    // The specified items: object name and caption, which is the port's name.
    struct Fixed {
        std::string_view object;
        std::string_view name;
    };
    static constexpr std::array<Fixed, 4> kFixed = {
        {{"Com11", "Com1"}, {"Com21", "Com2"}, {"com31", "Com3"}, {"Com41", "Com4"}}};

    PortMenu();

    // The ports present, each captioned "<name> — <description>", and "Demo".
    void SetDevices(const std::vector<SerialDevice>& devices);
    // Whether an item carries `name`. Com1 to Com4 compare exactly, as
    // port.ini has always been read; a port present compares without regard
    // to letter case, as the system names it ("COM5", "com5").
    bool Carries(std::string_view name) const;
    // Ticks the items of `name` and unticks the others; a name that no item
    // carries changes no tick. True when it ticked.
    bool Tick(std::string_view name);
    const std::string& Ticked() const { return ticked_; }

    // Com1 to Com4, in order, with their ticks.
    std::vector<PortMenuItem> FixedItems() const;
    // The ports present and "Demo", with their ticks.
    std::vector<PortMenuItem> Extras() const;
    // The description of the port present named `name`; empty if none.
    std::string DescriptionOf(std::string_view name) const;

  private:
    std::vector<SerialDevice> devices_;
    std::vector<PortMenuItem> extras_;  // ticks not kept here
    std::string ticked_;
};

// `text` with every '&' doubled, so that a menu shows it as it is.
std::string MenuCaption(std::string text);
// ASCII letters compared without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace vpdiag::presentation
