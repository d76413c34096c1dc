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

#include "dialogue/ident_number.h"

namespace vpdiag {

using WallClock = std::chrono::system_clock;

// One fault code the unit holds, how often the unit saw it, and its full
// description: the catalogue's entry (lines joined with '\n'), or a word
// that the code is unknown. `button`: the window shows a button for it (a
// code 0x50 ... 0x5E in the first 15 records); the unit may hold others.
struct Fault {
    std::uint8_t code = 0;
    int count = 0;
    std::string description;
    bool button = true;
    bool operator==(const Fault&) const = default;
};

// One record of the unit's fault answer whose code byte is not zero.
struct FaultRecord {
    std::uint8_t code = 0;
    int count = 0;
};

// The one rule by which every front end, the report and the history keep a
// fault answer: one row per code, in the order its code first came, with the
// later record's count (the window shows one button per code, and its hint
// ends in the later record's count). `held`: every record whose code byte is
// not zero, in record order; `buttons`: the codes the window shows a button
// for. The descriptions are left empty for the caller's catalogue.
std::vector<Fault> FaultRows(const std::vector<FaultRecord>& held,
                             const std::vector<std::uint8_t>& buttons);

// Whether the window has a button for `code` at all (0x50 ... 0x5E); a code
// with one gets no button when it comes only after the 15th record.
inline constexpr bool HasFaultButton(std::uint8_t code) { return code >= 0x50 && code <= 0x5E; }

// The codes held that the window has no button for, in the reading's order:
// what the status line and the command line must say besides the buttons.
std::vector<std::uint8_t> CodesWithoutButton(const std::vector<Fault>& faults);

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
    // nullopt: the faults were not read. Empty: the unit's answer held no
    // record at all. Otherwise one row per code (FaultRows).
    std::optional<std::vector<Fault>> faults;
    // Every clear of the stored faults that the unit confirmed.
    std::vector<WallClock::time_point> clears;
    Workshop workshop;
    JobNote job;
};

// The identification fields with the captions the window shows above them,
// in the order the unit sends them: kIdentFields[n] is IdentNumber n.
struct IdentField {
    IdentNumber number;
    const char* caption;
    const char* key;  // the field's name in JSON and in the history
    std::string Reading::*member;
};
inline constexpr std::array<IdentField, kIdentNumbers> kIdentFields{{
    {IdentNumber::kOriginal, "Original number", "originalNumber", &Reading::originalNumber},
    {IdentNumber::kSerial, "Serial number", "serialNumber", &Reading::serialNumber},
    {IdentNumber::kId, "Id number", "idNumber", &Reading::idNumber},
    {IdentNumber::kBosch, "Bosch number", "boschNumber", &Reading::boschNumber},
}};
inline constexpr const IdentField& IdentFieldOf(IdentNumber number) {
    return kIdentFields[static_cast<std::size_t>(number)];
}
static_assert(IdentFieldOf(IdentNumber::kOriginal).number == IdentNumber::kOriginal &&
              IdentFieldOf(IdentNumber::kSerial).number == IdentNumber::kSerial &&
              IdentFieldOf(IdentNumber::kId).number == IdentNumber::kId &&
              IdentFieldOf(IdentNumber::kBosch).number == IdentNumber::kBosch);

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
