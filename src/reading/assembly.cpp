#include "reading/assembly.h"

#include <utility>

namespace vpdiag {

std::string Reading::*IdentMember(Control field) {
    // The window shows the block with counter 2 in "Id" and the one with
    // counter 4 in "S_n": the captions above them say so.
    switch (field) {
        case Control::Or_name:
            return &Reading::originalNumber;
        case Control::Id:
            return &Reading::serialNumber;
        case Control::S_n:
            return &Reading::idNumber;
        case Control::Id_b:
            return &Reading::boschNumber;
        default:
            return nullptr;
    }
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

void ReadingAssembly::Field(Control field, const std::string& text, WallClock::time_point now) {
    std::string Reading::*member = IdentMember(field);
    if (!member) return;
    Touch(now);
    reading_.*member = text;
}

ReadingAssembly::Completed ReadingAssembly::IdentificationComplete(WallClock::time_point now) {
    Touch(now);
    return Completed::kIdentification;
}

ReadingAssembly::Completed ReadingAssembly::FaultsRead(const std::vector<ShownFault>& faults,
                                                       bool noneFound, WallClock::time_point now) {
    Touch(now);
    // What the window shows: a button for each code. "Errors not found" is
    // an empty answer; so is an answer whose records hold no code the tool
    // has a button for.
    (void)noneFound;
    std::vector<Fault> read;
    for (const ShownFault& f : faults) {
        read.push_back({f.code, int{f.count}, describe_ ? describe_(f.code) : std::string()});
    }
    reading_.faults = std::move(read);
    return Completed::kFaults;
}

ReadingAssembly::Completed ReadingAssembly::Cleared(WallClock::time_point now) {
    Touch(now);
    reading_.clears.push_back(now);
    return Completed::kClear;
}

}  // namespace vpdiag
