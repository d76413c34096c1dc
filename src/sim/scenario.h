// What the simulated control unit says and how it behaves on the line: its
// identification, its stored faults, its reaction times and the faults of the
// line it produces on purpose.
//
// The identification is held as the texts the tester shows; the helpers below
// turn each into the data bytes of its block, in the places the tester reads:
//
//   unit counter 0, "Original number": every data byte is one character.
//   unit counter 2, "Serial number":   data bytes 1..9, a blank, data bytes 10..13
//                                      -> text "NNNNNNNNN NNNN" (14 characters).
//   unit counter 4, "Id number":       data bytes 1..6, four blanks, data bytes 7..10
//                                      -> text "NNNNNN    NNNN" (14 characters).
//   unit counter 6, "Bosch number":    data bytes 1..3 are passed over; data byte 4,
//                                      a blank, 5..7, a blank, 8..10, a blank, 11..13
//                                      -> text "N NNN NNN NNN" (13 characters).
//
// The blanks are the tester's own; the unit sends only the characters between
// them. A zero byte would show as nothing, so texts never contain one. Texts
// are single-byte (Windows-1251) strings.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpsim {

using Millis = std::chrono::milliseconds;
using Micros = std::chrono::microseconds;

// Block titles of the unit and of the tester.
inline constexpr std::uint8_t kTitleAck =
    0x09;  // acknowledge, also the data-less end of a fault list
inline constexpr std::uint8_t kTitleReadFaults = 0x07;   // tester: send the stored faults
inline constexpr std::uint8_t kTitleClearFaults = 0x05;  // tester: clear the stored faults
inline constexpr std::uint8_t kTitleIdent = 0xF6;        // unit: identification text
inline constexpr std::uint8_t kTitleFaultData = 0xFC;    // unit: fault records
inline constexpr std::uint8_t kEndByte = 0x03;
// The synchronisation the unit sends after a wake-up, and the tester's answer.
inline constexpr std::array<std::uint8_t, 3> kSyncBytes = {0x55, 0x8C, 0x51};
inline constexpr std::uint8_t kSyncAnswer = 0xAE;
// A block's data may be at most this long: its length byte (data + 3) is one byte.
inline constexpr std::size_t kMaxBlockData = 252;

// One stored fault as the unit sends it: 8 bytes.
struct FaultRecord {
    std::uint8_t code = 0;
    std::uint8_t count = 0;
    std::array<std::uint8_t, 6> more{};  // further bytes; the tester keeps but never shows them
    bool operator==(const FaultRecord&) const = default;
};

// A fault of the line, produced at a chosen point of a chosen dialogue.
// A dialogue is counted from each synchronisation the tester answered (0 = the
// first since the unit started). Unit blocks and tester blocks are counted from
// 0 within the dialogue; bytes within a block from 0 (its length byte).
struct LineFault {
    enum class Kind {
        kDropUnitByte,       // the unit's byte never reaches the line
        kDuplicateUnitByte,  // the unit's byte goes out twice
        kCorruptUnitByte,    // the unit's byte goes out XOR `flip`
        kMissComplement,     // the unit does not answer the tester's byte
        kWrongComplement,    // the unit answers the tester's byte with its complement XOR `flip`
        kSilentAfterBlocks,  // after `block` unit blocks the unit stops talking until the next
                             // wake-up
    };
    static constexpr unsigned kEveryDialogue = ~0u;

    Kind kind = Kind::kDropUnitByte;
    unsigned dialogue = 0;  // or kEveryDialogue
    unsigned block = 0;  // unit block (unit-byte kinds, silence) or tester block (complement kinds)
    unsigned byte = 0;   // byte within that block
    std::uint8_t flip = 0x01;
};

struct Timing {
    // After the wake-up's last release, before 0x55. The tester purges its input
    // right after the release, so the first byte must come later than that.
    Millis syncDelay{60};
    // Between 0x55, 0x8C and 0x51: 5 to 20 ms. The tester handles only the first
    // byte of each receive event, so a wide gap keeps a slow tester in step.
    Millis syncByteGap{15};
    // After a wake-up: how often the synchronisation is offered, and how long
    // the unit waits for 0xAE after each offer (the tester answers at once).
    int syncOffers = 3;
    Millis syncAnswerWait{500};
    // After 0xAE, before the first block.
    Millis firstBlockDelay{40};
    // Before the unit answers a tester byte with its complement. The tester polls
    // only about 10 ms for it, so this stays a small fraction of that.
    Micros complementDelay{500};
    // Before the unit sends its next byte once the tester's complement came.
    Micros byteDelay{1000};
    // From the tester's end byte to the unit's next block. The tester still polls
    // about 10 ms after its end byte and drops whatever arrives then; on a busy
    // machine that poll stretches, and a length byte lost in it stalls both sides.
    Millis blockGap{60};
    // The tester said nothing for this long: the dialogue is over.
    Millis silenceTimeout{1000};
    // Without breaks on the line (a pseudo-terminal): the unit offers its
    // synchronisation by itself after this long without a byte from the tester.
    Millis autoSyncQuiet{1000};
    // Every byte of the unit occupies the line for 11 bit times at 9600 baud.
    bool paceBytes = true;
    Micros byteTime{1146};
};

struct Scenario {
    // The identification as the tester shows it (see the layouts above).
    std::string originalNumber;     // unit counter 0
    std::string serialNumber;       // unit counter 2, "NNNNNNNNN NNNN"
    std::string idNumber;           // unit counter 4, "NNNNNN    NNNN"
    std::string boschNumber;        // unit counter 6, "N NNN NNN NNN"
    std::string boschLead = "XXX";  // the three data bytes the tester passes over

    std::vector<FaultRecord> faults;
    // Data bytes per fault block, in order; data left over goes out in blocks of
    // the last size. Empty: all records in one block (split at kMaxBlockData).
    std::vector<std::size_t> faultSplit;
    // With no stored faults: answer with one record of code 0 instead of the
    // data-less block alone.
    bool zeroRecordWhenEmpty = false;

    Timing timing;
    std::vector<LineFault> lineFaults;
};

// A pump unit for the built-in demo: identification and three stored faults
// (0x57 three times, 0x5A once, 0x52 twelve times) in two fault blocks.
Scenario DemoScenario();

enum class IdentField { kOriginalNumber, kSerialNumber, kIdNumber, kBoschNumber };
// The unit counter of each field's block: 0, 2, 4, 6.
std::uint8_t IdentCounter(IdentField f);
// Whether the tester can show `text` exactly in that field.
bool IdentFits(IdentField f, std::string_view text);
// The data bytes of the field's block. A text that does not fit is made to: its
// characters fill the places in order, short ones padded with blanks.
std::vector<std::uint8_t> IdentData(IdentField f, std::string_view text,
                                    std::string_view boschLead = "XXX");
// The text the tester shows for a block's data bytes (zero bytes show as nothing).
std::string IdentShown(IdentField f, const std::vector<std::uint8_t>& data);
// Empty when the scenario is usable; otherwise what is wrong, for a person.
std::string ValidateScenario(const Scenario& s);

// The stored faults as data bytes, 8 per record.
std::vector<std::uint8_t> FaultData(const std::vector<FaultRecord>& faults,
                                    bool zeroRecordWhenEmpty);
// The data of each fault block, cut by `split`; no blocks for no data.
std::vector<std::vector<std::uint8_t>> SplitFaultData(const std::vector<std::uint8_t>& data,
                                                      const std::vector<std::size_t>& split);

// "50:7,53:2" (code in hex, "0x" allowed; count in decimal), "none" or "" for no
// faults. nullopt on a malformed list.
std::optional<std::vector<FaultRecord>> ParseFaultList(std::string_view text);
// "16,8": positive sizes up to kMaxBlockData. nullopt on a malformed list.
std::optional<std::vector<std::size_t>> ParseSplit(std::string_view text);
// Cyrillic and ASCII UTF-8 text as Windows-1251; characters it lacks become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace vpsim
