#include "trace/ring.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vpdiag::trace {

Ring::Ring(std::size_t capacity)
    : mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1),
      cells_(new Cell[mask_ + 1]) {
    for (std::size_t i = 0; i <= mask_; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
}

bool Ring::Push(const Record& r) noexcept {
    if (dropped_.load(std::memory_order_relaxed) != 0) {
        // Mark the hole before this record. Two producers may both get here:
        // only the one that takes the count marks it.
        Record mark;
        mark.kind = Kind::kDropped;
        mark.us = firstLostUs_.load(std::memory_order_relaxed);
        const std::uint64_t n = dropped_.exchange(0, std::memory_order_relaxed);
        if (n != 0) {
            mark.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
            if (!Claim(mark)) {
                // Still full: the hole grows by this record.
                if (dropped_.fetch_add(n + 1, std::memory_order_relaxed) == 0)
                    firstLostUs_.store(mark.us, std::memory_order_relaxed);
                return false;
            }
        }
    }
    if (Claim(r)) return true;
    if (dropped_.fetch_add(1, std::memory_order_relaxed) == 0)
        firstLostUs_.store(r.us, std::memory_order_relaxed);
    return false;
}

bool Ring::Claim(const Record& r) noexcept {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[pos & mask_];
        const std::size_t seq = cell.seq.load(std::memory_order_acquire);
        const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
        if (diff == 0) {
            if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.record = r;
                cell.seq.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // the slot still holds a record the writer has not read: full
        } else {
            pos = head_.load(std::memory_order_relaxed);  // another producer took it
        }
    }
}

bool Ring::Pop(Record& out) noexcept {
    Cell& cell = cells_[tail_ & mask_];
    if (cell.seq.load(std::memory_order_acquire) != tail_ + 1) return false;
    out = cell.record;
    cell.seq.store(tail_ + mask_ + 1, std::memory_order_release);
    ++tail_;
    return true;
}

}  // namespace vpdiag::trace
