// A bounded lock-free ring of trace records between the threads that drive
// the line and the one writer thread.
//
// Producers: the link thread appends nearly every record, but the UI thread
// appends a few too (the wake-up's breaks and the purge of "Start
// communication", the watchdog's stall) and may do so while a receive event
// runs. So Push is safe for several producers: each claims a slot with one
// compare-and-swap on the write position and publishes it through the slot's
// sequence number (Vyukov's bounded queue). It never blocks, never allocates
// and never waits for the consumer: on a full ring it counts a drop and
// returns. There is exactly one consumer, the writer thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "trace/record.h"

namespace vpdiag::trace {

class Ring {
  public:
    // `capacity` is rounded up to a power of two, at least 2.
    explicit Ring(std::size_t capacity = 8192);
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    std::size_t Capacity() const { return mask_ + 1; }

    // Any thread. False, and one more drop counted, when the ring is full.
    // The first record pushed after drops is preceded by a kDropped record
    // (their count, the time of the first lost): the mark sits in the stream
    // exactly where the records are missing.
    bool Push(const Record& r) noexcept;
    // The consumer only. False when no published record waits.
    bool Pop(Record& out) noexcept;
    // The consumer only: the drops not yet marked in the stream (those after
    // the last record), taken once the producers are done.
    std::uint64_t TakeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }
    // The time of the first record lost since the last mark.
    std::int64_t FirstLostUs() const noexcept {
        return firstLostUs_.load(std::memory_order_relaxed);
    }

  private:
    bool Claim(const Record& r) noexcept;

    struct Cell {
        std::atomic<std::size_t> seq;
        Record record;
    };
    const std::size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    // Apart, so that the producers' position and the consumer's do not share
    // a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to claim
    alignas(64) std::size_t tail_ = 0;              // next slot to read (consumer only)
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::int64_t> firstLostUs_{0};
};

}  // namespace vpdiag::trace
