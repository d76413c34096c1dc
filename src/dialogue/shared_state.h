// The state shared by the user-interface thread and the link (receive) thread.
//
// Everything the two threads both touch is an atomic; the three places where a
// read and a write must form one step (the pending request, the clear request,
// the fault collection) have their own small helpers here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "trace/record.h"

namespace vpdiag {

// A count byte followed by room for Capacity bytes; slot 0 of `bytes` is the
// first byte (slot 1 in the one-based numbering of the fault data).
template <std::size_t Capacity>
struct ByteString {
    std::uint8_t count = 0;
    std::array<std::uint8_t, Capacity> bytes{};

    bool operator==(const ByteString&) const = default;
    static ByteString Of(std::uint8_t b) {
        ByteString s;
        s.count = 1;
        s.bytes[0] = b;
        return s;
    }
};

// Request titles of the tester's block.
inline constexpr std::uint8_t kTitleAck = 0x09;
inline constexpr std::uint8_t kTitleReadFaults = 0x07;
inline constexpr std::uint8_t kTitleClearFaults = 0x05;

// The last three handled bytes plus their count, packed into one word so that
// the UI thread's reset and the link thread's shift never tear.
class SyncWindowWord {
  public:
    struct Value {
        std::uint8_t count = 0;
        std::array<std::uint8_t, 3> bytes{};
        bool operator==(const Value&) const = default;
    };
    Value Load() const { return Unpack(word_.load()); }
    void Store(Value v) { word_.store(Pack(v)); }
    void SetCount(std::uint8_t count) {
        std::uint32_t w = word_.load();
        while (!word_.compare_exchange_weak(w, (w & 0x00FFFFFFu) | (std::uint32_t{count} << 24))) {
        }
    }
    // First := second, second := third, third := b; the count is kept.
    void Shift(std::uint8_t b) {
        std::uint32_t w = word_.load();
        for (;;) {
            Value v = Unpack(w);
            v.bytes = {v.bytes[1], v.bytes[2], b};
            if (word_.compare_exchange_weak(w, Pack(v))) return;
        }
    }

  private:
    static std::uint32_t Pack(Value v) {
        return (std::uint32_t{v.count} << 24) | (std::uint32_t{v.bytes[0]} << 16) |
               (std::uint32_t{v.bytes[1]} << 8) | v.bytes[2];
    }
    static Value Unpack(std::uint32_t w) {
        return Value{static_cast<std::uint8_t>(w >> 24),
                     {static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                      static_cast<std::uint8_t>(w)}};
    }
    std::atomic<std::uint32_t> word_{0};
};

// The tester's next block. The UI thread stores whole requests; the sender
// takes a copy and later compares-and-resets in one step under the lock.
class PendingBlockSlot {
  public:
    using Value = ByteString<255>;
    void Set(std::uint8_t title) {
        std::lock_guard lock(mutex_);
        value_ = Value::Of(title);
    }
    Value Copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // If the slot still equals `copy`, reset it to the acknowledge and return
    // true; otherwise leave the newer request in place and return false.
    bool ResetIfUnchanged(const Value& copy) {
        std::lock_guard lock(mutex_);
        if (!(value_ == copy)) return false;
        value_ = Value::Of(kTitleAck);
        return true;
    }

  private:
    mutable std::mutex mutex_;
    Value value_{};
};

// A byte the tester still expects on its input after its poll gave up: the
// echo of a byte it wrote, the unit's complement of one, or the unit's counter
// (`any`: its value is not known beforehand).
struct OwedByte {
    std::uint8_t byte = 0;
    trace::Kind kind = trace::Kind::kEcho;
    trace::Role role = trace::Role::kNone;
    bool any = false;
};

struct SharedState {
    // --- receive event (link thread only) ---
    std::vector<std::uint8_t> RxBuffer;
    ByteString<40> RxChunk;
    std::uint8_t RxByte = 0;
    // What the line still owes the tester, in the order it will come.
    std::deque<OwedByte> Owed;

    // --- synchronisation ---
    SyncWindowWord SyncWindow;
    std::atomic<bool> Linked{false};
    // The wake-up is going out, and the tester holds the line in break now
    // (UI thread). While it does, nothing of the unit's can come through:
    // what is read then is not the unit's. A synchronisation heard there all
    // the same (a line that carries no breaks, an adapter that cut the
    // break short) means the unit offers it by itself: the next start
    // listens for it instead of breaking into it (link thread; cleared by
    // the next dialogue that links).
    std::atomic<bool> Waking{false};
    std::atomic<bool> BreakHeld{false};
    std::atomic<bool> UnitOffersItself{false};
    // A dialogue linked between the wake-up's breaks, kept by StartLink.
    std::atomic<bool> LinkedWhileWaking{false};

    // --- the echo's delay ---
    // From writing each byte to reading its echo back, the last
    // kEchoDelaysKept (link thread only), and the largest of them with how
    // many were late (over kLateEchoUs), for the status line (any thread).
    static constexpr std::size_t kEchoDelaysKept = 50;
    static constexpr std::int32_t kLateEchoUs = 5000;
    std::deque<std::int32_t> EchoDelaysUs;
    std::atomic<std::int32_t> EchoDelayMaxUs{0};
    std::atomic<std::int32_t> LateEchoes{0};
    std::uint32_t HeardInBreak = 0;  // the last three bytes read in a break; link thread only

    // --- block receiver ---
    std::atomic<std::uint8_t> BlockLength{0};
    std::atomic<std::uint8_t> BlockRemaining{0};
    std::atomic<bool> InBlock{false};
    std::atomic<bool> TesterTurn{false};
    std::array<std::uint8_t, 256> BlockBuffer{};  // link thread only
    std::atomic<std::uint8_t> BlockCounter{0};

    // --- requests and watchdog ---
    PendingBlockSlot PendingBlock;
    std::atomic<bool> ClearRequest{false};
    std::atomic<bool> WatchdogArm{false};
    std::atomic<std::uint8_t> LastCounter{0};

    // --- identification ---
    std::atomic<bool> IdentPhase{false};

    // --- fault collection ---
    // `faultMutex` makes "reset and empty" on the UI thread one step against
    // "check FaultMode and append/cut" on the link thread, so no byte of an
    // abandoned answer lands after a reset.
    std::mutex faultMutex;
    std::atomic<bool> FaultMode{false};
    ByteString<255> FaultBytes;                  // guarded by faultMutex
    std::array<std::uint8_t, 120> FaultTable{};  // guarded by faultMutex
};

}  // namespace vpdiag
