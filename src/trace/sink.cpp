/*
 * Stamps events with the microseconds since construction and pushes them into the ring, which
 * counts its own drops, so the push result is ignored.
 */
#include "trace/sink.h"

namespace vpdiag::trace {

// origin_ is read through now_, so now_ must stay declared before it.
Sink::Sink(Ring& ring, NowFn now)
    : ring_(ring),
      now_(now ? std::move(now) : NowFn([] { return std::chrono::steady_clock::now(); })),
      origin_(now_()) {}

std::int64_t Sink::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(now_() - origin_).count();
}

void Sink::Add(Kind kind, Role role, std::uint8_t byte, std::uint8_t expected,
               std::uint16_t flags) noexcept {
    Record r;
    r.us = NowUs();
    r.kind = kind;
    r.role = role;
    r.byte = byte;
    r.expected = expected;
    r.flags = flags;
    ring_.Push(r);
}

}  // namespace vpdiag::trace
