// vpdiag-cli --list-ports: what the port menu lists, and a note when a USB
// serial adapter goes away right after it appeared while brltty is
// installed (on Ubuntu 22.04 brltty takes CH340 and CP210x adapters for
// braille displays within a second of plug-in).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_adapter.h"

namespace vpdiag::cli {

struct PortListing {
    std::string list;  // one port a line, for standard output
    std::string note;  // for standard error; empty when there is nothing to say
};

struct PortListSources {
    // The serial devices present now: "path" or "path — description" lines' parts.
    std::function<std::vector<std::pair<std::string, std::string>>()> devices;
    // Whether brltty is installed (session/brltty.h).
    std::function<bool()> brlttyInstalled;
    // Waits `d` between the two looks.
    std::function<void(std::chrono::milliseconds d)> wait;
};

// How long a just-plugged adapter is watched before it is taken as staying.
inline constexpr std::chrono::milliseconds kVanishWatch{2000};

// Lists the ports. With brltty installed and a USB serial adapter among
// them, looks again after kVanishWatch: an adapter gone by then is named,
// with the remedy.
PortListing ListPorts(const PortListSources& sources, const TranslateFn& tr);

}  // namespace vpdiag::cli
