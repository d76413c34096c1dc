#include "reading/assembly.h"

#include <utility>

namespace vpdiag {

std::vector<Fault> FaultRows(const FaultRecords& answer) {
    // Every record the unit holds, not only those with a button: "Errors not
    // found" and an empty answer hold none.
    std::vector<FaultRecord> held;
    for (const ShownFault& r : answer.held) held.push_back({r.code, int{r.count}});
    std::vector<std::uint8_t> buttons;
    for (const ShownFault& r : answer.shown) buttons.push_back(r.code);
    return FaultRows(held, buttons);
}

void ReadingAssembly::Begin(std::string port, std::string portDescription, std::string toolVersion,
                            WallClock::time_point now) {
    reading_ = Reading{};
    reading_.port = std::move(port);
    reading_.portDescription = std::move(portDescription);
    reading_.toolVersion = std::move(toolVersion);
    reading_.started = now;
    reading_.finished = now;
    begun_ = true;
}

void ReadingAssembly::Touch(WallClock::time_point now) {
    if (!begun_) {
        // Told of a step without the link's start (an observer added late):
        // the reading starts here, on an unknown port.
        reading_.started = now;
        begun_ = true;
    }
    reading_.finished = now;
}

void ReadingAssembly::Field(IdentNumber field, const std::string& text, WallClock::time_point now) {
    Touch(now);
    reading_.*IdentFieldOf(field).member = text;
}

ReadingAssembly::Completed ReadingAssembly::IdentificationComplete(WallClock::time_point now) {
    Touch(now);
    return Completed::kIdentification;
}

ReadingAssembly::Completed ReadingAssembly::FaultsRead(const FaultRecords& answer,
                                                       WallClock::time_point now) {
    Touch(now);
    std::vector<Fault> rows = FaultRows(answer);
    if (describe_) {
        for (Fault& f : rows) f.description = describe_(f.code);
    }
    reading_.faults = std::move(rows);
    return Completed::kFaults;
}

ReadingAssembly::Completed ReadingAssembly::Cleared(WallClock::time_point now) {
    Touch(now);
    reading_.clears.push_back(now);
    return Completed::kClear;
}

}  // namespace vpdiag
