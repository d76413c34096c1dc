// What a front end learns of the dialogue beyond the screen: the readings it
// keeps (a report, the history, the command line's answer). Called on the
// link thread, inside the receive event: an observer must return at once and
// never wait for another thread, a file or a database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogue/display.h"
#include "dialogue/ident_number.h"

namespace vpdiag {

// One 8-byte record of the unit's fault answer: its code byte and its count
// byte (how often the unit saw the fault).
struct ShownFault {
    std::uint8_t code = 0;
    std::uint8_t count = 0;
    bool operator==(const ShownFault&) const = default;
};

// The unit's answer to a fault request, cut into records.
struct FaultRecords {
    // The codes with a button (0x50 ... 0x5E in the first 15 records), in
    // record order: what the window shows.
    std::vector<ShownFault> shown;
    // Every record whose code byte is not zero, in record order, however far
    // into the answer and whatever its code: what the unit holds.
    std::vector<ShownFault> held;
    // "Errors not found" shows (the first record's code byte is zero).
    bool noneFound = false;
    bool operator==(const FaultRecords&) const = default;
};

class DialogueObserver {
  public:
    virtual ~DialogueObserver() = default;
    // The synchronisation was answered: a dialogue begins.
    virtual void Linked() {}
    // A text of the identification was shown, as UTF-8.
    virtual void IdentificationField(IdentNumber field, const std::string& text) {
        (void)field;
        (void)text;
    }
    // The last identification field was shown.
    virtual void IdentificationComplete() {}
    // The unit's answer to a fault request was cut into records.
    virtual void FaultsRead(const FaultRecords& answer) { (void)answer; }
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
