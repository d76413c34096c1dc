// What a front end learns of the dialogue beyond the screen: the readings it
// keeps (a report, the history, the command line's answer). Called on the
// link thread, inside the receive event: an observer must return at once and
// never wait for another thread, a file or a database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogue/display.h"

namespace vpdiag {

struct FaultCount {
    std::uint8_t code = 0;
    std::uint8_t count = 0;
    bool operator==(const FaultCount&) const = default;
};

class DialogueObserver {
  public:
    virtual ~DialogueObserver() = default;
    // The synchronisation was answered: a dialogue begins.
    virtual void Linked() {}
    // An identification field was shown (Or_name, Id, S_n or Id_b), as UTF-8.
    virtual void IdentificationField(Control field, const std::string& text) {
        (void)field;
        (void)text;
    }
    // The last identification field was shown.
    virtual void IdentificationComplete() {}
    // The unit's answer to a fault request was cut into records: the codes
    // with a button, in record order, and whether "Errors not found" shows.
    virtual void FaultsRead(const std::vector<FaultCount>& faults, bool noneFound) {
        (void)faults;
        (void)noneFound;
    }
    // The block carrying the clear request went out.
    virtual void FaultsCleared() {}
    // The tester's block went out (one more block of the dialogue).
    virtual void BlockSent() {}
    // A byte the tester wrote did not come back as its echo.
    virtual void EchoMissing() {}
    // The unit answered a byte of the tester's block with another value than
    // its complement.
    virtual void ComplementWrong() {}
};

}  // namespace vpdiag
