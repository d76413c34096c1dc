// The bottom of the K-line link: the millisecond wait, writing with the echo
// read back, the bounded poll, the wake-up, the start of the dialogue and the
// receive event that drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dialogue/link.h"

namespace vpdiag {

// Limits of the line primitives.
inline constexpr int kEchoReadBytes = 22;
inline constexpr int kEchoReads = 101;
inline constexpr int kCounterPollReads = 80;
inline constexpr int kComplementPollReads = 10;
inline constexpr std::size_t kRxChunkCapacity = 40;

inline void WaitMs(Link& l, std::uint16_t ms) { l.clock.WaitMs(ms); }  // any thread
// `role` and `flags` only tell the trace what the bytes are (link thread).
void SendEchoed(Link& l, std::span<const std::uint8_t> bytes, trace::Role role = trace::Role::kNone,
                std::uint16_t flags = 0);
// The link's usual case, one byte, without a buffer on the heap.
inline void SendEchoed(Link& l, std::uint8_t byte, trace::Role role = trace::Role::kNone,
                       std::uint16_t flags = 0) {
    SendEchoed(l, std::span<const std::uint8_t>(&byte, 1), role, flags);
}
std::optional<std::uint8_t> PollByte(Link& l, int limit);  // link thread

// Late bytes (link thread). Bytes on a K-line never overtake each other, so
// whatever the tester reads is, in the line's order, the echo of a byte it
// sent, the unit's complement of one, or the unit's own next byte. A poll that
// gives up leaves what it waited for owed; a byte read later that matches
// what is owed is that late byte, consumed and never taken for the unit's.
void Owe(Link& l, std::uint8_t byte, trace::Kind kind, trace::Role role, bool any = false);
// True when `b` is a late byte (it is consumed and traced). Owed bytes before
// the one it matches, or all of them when it matches none, are lost for good:
// anything read later came after them. Only the unit's complements outlive
// an echo: a unit slow to answer sends them after the echo of the tester's
// next byte. A late counter, of whatever value, becomes `BlockCounter`.
// `next` is the byte the caller waits for, if it knows it (the echo of what
// it wrote): a counter owed just before it does not take it.
bool TakeOwed(Link& l, std::uint8_t b, std::optional<std::uint8_t> next = std::nullopt);
void WakeUp(Link& l);        // UI thread
void StartLink(Link& l);     // UI thread
void Button3Click(Link& l);  // UI thread

// The receive event (link thread).
void Rx(Link& l, std::size_t count);

}  // namespace vpdiag
