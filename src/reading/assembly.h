// The reading of the current dialogue, built up from what the dialogue tells
// its observer: the identification texts, the fault answer, the clears. No Qt
// and no threads of its own: the window feeds it on the UI thread, in the
// order the link thread saw things happen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogue/observer.h"
#include "reading/reading.h"

namespace vpdiag {

// The unit's fault answer as the rows every front end keeps (FaultRows):
// every record it holds, the buttons as the window shows them; descriptions
// left empty.
std::vector<Fault> FaultRows(const FaultRecords& answer);

class ReadingAssembly {
  public:
    // What one step completed: the history keeps one row for each.
    enum class Completed { kNothing, kIdentification, kFaults, kClear };
    // A fault code's full description (the catalogue's lines joined by '\n').
    using Describe = std::function<std::string(std::uint8_t code)>;

    explicit ReadingAssembly(Describe describe) : describe_(std::move(describe)) {}

    // A dialogue began: the reading before it is done with, a new one starts
    // on this port.
    void Begin(std::string port, std::string portDescription, std::string toolVersion,
               WallClock::time_point now);
    // An identification text as the window shows it.
    void Field(IdentNumber field, const std::string& text, WallClock::time_point now);
    Completed IdentificationComplete(WallClock::time_point now);
    // The fault answer, kept by FaultRows; a later answer in the same
    // dialogue replaces it.
    Completed FaultsRead(const FaultRecords& answer, WallClock::time_point now);
    // The clear request went out, after the mechanic confirmed it.
    Completed Cleared(WallClock::time_point now);

    // Something was read since the tool started (a report has content).
    bool HasReading() const { return begun_; }
    const Reading& Current() const { return reading_; }

  private:
    void Touch(WallClock::time_point now);

    Describe describe_;
    Reading reading_;
    bool begun_ = false;
};

}  // namespace vpdiag
