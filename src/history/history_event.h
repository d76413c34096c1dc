// The history's record of a reading: one event per completed piece (the
// identification, a fault answer, a confirmed clear), each carrying the
// reading's identification and port. Standard C++ only: what is written is
// decided without Qt; the store (Qt Sql) only keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/reading.h"

namespace vpdiag {

// A fault code and its count as the history keeps them (the dialogue's own
// ShownFault carries the unit's byte; here the count is a plain number).
// One row per code (FaultRows), any code the unit held, not only those with
// a button.
struct HistoryFaultCount {
    std::uint8_t code = 0;
    int count = 0;
    bool operator==(const HistoryFaultCount&) const = default;
};

enum class EventKind { Identification, Faults, Clear };

struct HistoryEvent {
    std::int64_t id = 0;     // the row's number once stored (per database)
    std::string eventKey;    // unique per event, so that a resend is harmless
    std::string sessionKey;  // shared by the events of one session's reading
    EventKind kind = EventKind::Identification;
    WallClock::time_point at;
    std::string port;
    std::string portDescription;
    std::string toolVersion;
    std::string originalNumber;
    std::string serialNumber;
    std::string idNumber;
    std::string boschNumber;
    std::vector<HistoryFaultCount> faults;  // Faults: the stored codes; empty: none
};

// A fresh key for an event or a session (a UUID).
std::string NewHistoryKey();

// The events of a reading, each carrying the reading's identification and port.
HistoryEvent IdentificationEvent(const Reading& reading, const std::string& sessionKey);
HistoryEvent FaultsEvent(const Reading& reading, const std::string& sessionKey);  // needs faults
HistoryEvent ClearEvent(const Reading& reading, const std::string& sessionKey,
                        WallClock::time_point at);

// Rebuilds a reading from the events of one session (any order): the
// identification and faults of the latest such events, every clear. The
// fault descriptions come from `describe`, the catalogue.
using DescribeFault = std::string (*)(std::uint8_t code);
Reading ReadingFromEvents(const std::vector<HistoryEvent>& events, DescribeFault describe);

}  // namespace vpdiag
