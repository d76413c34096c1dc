// One event of the K-line as the tester saw it: a byte either way or a change
// of the line. Records are fixed-size and trivially copyable so that the link
// thread can hand them over without allocating or locking; the writer thread
// turns them into text (see docs/trace-format.md).
#pragma once

#include <cstdint>
#include <type_traits>

namespace vpdiag::trace {

enum class Kind : std::uint8_t {
    kTesterByte,    // the tester wrote `byte` (a block byte, a complement or the sync answer)
    kEcho,          // the tester read back `byte`; `expected` is the byte it wrote
    kNoEcho,        // no echo came for the written byte `expected`
    kUnitByte,      // a byte of the unit taken by a receive event (or see the flags)
    kCounter,       // the unit's counter, polled after its length byte
    kNoCounter,     // no counter came; `expected` is the counter the tester assumed
    kComplement,    // the unit's answer `byte` to a tester byte; `expected` its complement
    kNoComplement,  // the unit did not answer; `expected` the complement it owed
    kBreakOn,
    kBreakOff,
    kPurge,
    kStall,      // the watchdog found the block counter `byte` unchanged
    kNoSync,     // no synchronisation within some seconds of the wake-up (made by the writer)
    kLinked,     // the synchronisation was answered: the block dialogue begins
    kPortOpen,   // the port was opened
    kPortClose,  // the port was closed
    kDropped,    // `count` records were lost because the ring was full
};
inline constexpr int kKindCount = static_cast<int>(Kind::kDropped) + 1;

// The place of a byte in the block dialogue.
enum class Role : std::uint8_t {
    kNone,  // not part of a block (an event, or a byte read outside the dialogue)
    kLength,
    kCounter,
    kTitle,
    kData,
    kEnd,
    kSync,  // a byte watched for the synchronisation pattern, or its answer
};

// Flags of a record.
inline constexpr std::uint16_t kAnswer = 1 << 0;  // a tester byte that complements a unit byte
inline constexpr std::uint16_t kExtra = 1 << 1;   // read by a receive event but not handled
inline constexpr std::uint16_t kSwallowed = 1
                                            << 2;  // taken by the poll after the tester's end byte
// An echo, complement or counter that came after its poll had given up, taken
// as such (it is not the unit's next byte).
inline constexpr std::uint16_t kLate = 1 << 3;

struct Record {
    std::int64_t us = 0;      // microseconds since the trace began, on the link's steady clock
    std::uint32_t count = 0;  // kDropped: how many records were lost
    Kind kind = Kind::kTesterByte;
    Role role = Role::kNone;
    std::uint8_t byte = 0;
    std::uint8_t expected = 0;
    std::uint16_t flags = 0;

    bool operator==(const Record&) const = default;
};
static_assert(std::is_trivially_copyable_v<Record>);
static_assert(sizeof(Record) <= 24);

}  // namespace vpdiag::trace
