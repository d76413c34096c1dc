// The plain record of one reading of a pump's control unit: what the window
// showed, in a form that the report, the history and the command line share.
// Standard C++ only, so that every front end can build one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpdiag {

using WallClock = std::chrono::system_clock;

// One stored fault code of the unit (0x50 ... 0x5E), how often the unit saw
// it, and its full description from the catalogue (lines joined with '\n').
struct Fault {
    std::uint8_t code = 0;
    int count = 0;
    std::string description;
};

// The workshop's own header, kept in the settings.
struct Workshop {
    std::string name;
    std::string address;
};

// The job the reading belongs to, entered when the report is saved.
struct JobNote {
    std::string customer;
    std::string vehicle;
    std::string registration;
};

struct Reading {
    WallClock::time_point started;
    WallClock::time_point finished;
    std::string toolVersion;
    std::string port;
    std::string portDescription;
    // The identification as the unit sent it (UTF-8), one text per block
    // counter: 0 original, 2 serial, 4 id, 6 Bosch number.
    std::string originalNumber;
    std::string serialNumber;
    std::string idNumber;
    std::string boschNumber;
    // nullopt: the faults were not read. Empty: the unit answered that it
    // holds none ("Errors not found").
    std::optional<std::vector<Fault>> faults;
    // Every clear of the stored faults that the unit confirmed.
    std::vector<WallClock::time_point> clears;
    Workshop workshop;
    JobNote job;
};

// The identification fields with the captions the window shows above them,
// in the order the unit sends them.
struct IdentField {
    const char* caption;
    const char* key;  // the field's name in JSON and in the history
    std::string Reading::*member;
};
inline constexpr std::array<IdentField, 4> kIdentFields{{
    {"Original number", "originalNumber", &Reading::originalNumber},
    {"Serial number", "serialNumber", &Reading::serialNumber},
    {"Id number", "idNumber", &Reading::idNumber},
    {"Bosch number", "boschNumber", &Reading::boschNumber},
}};

// The captions of kIdentFields, in its order: the words of the window as the
// default of every text set that shows the identification.
using IdentCaptions = std::array<std::string, kIdentFields.size()>;
inline IdentCaptions DefaultIdentCaptions() {
    IdentCaptions c;
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = kIdentFields[i].caption;
    return c;
}

// A fault code as the report writes it: "0x5A".
std::string FaultCodeText(std::uint8_t code);

}  // namespace vpdiag
