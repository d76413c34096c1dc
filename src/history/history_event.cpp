/*
 * Converts between a reading and the flat events the history keeps. Going out, each event copies
 * the reading's port and identification and gets its own key, while the caller's session key ties
 * the events together. Coming back, the events are put in time order and folded into one reading,
 * later values replacing earlier ones and clears adding up.
 */
#include "history/history_event.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace vpdiag {

std::string NewHistoryKey() {
    // A random (version 4) UUID: benches sharing a server never pick the same.
    static thread_local std::mt19937_64 random{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < b.size(); i += 8) {
        const std::uint64_t r = random();
        // Each draw fills eight bytes, lowest first: 0x1122 gives b[i] = 0x22 and b[i + 1] = 0x11.
        for (std::size_t j = 0; j < 8; ++j) b[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
    }
    // Only the high bits are fixed: 0xAB here becomes 0x4B, and 0xFF in the next line becomes
    // 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    // 32 hex digits, 4 hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

namespace {
HistoryEvent EventOf(const Reading& r, const std::string& sessionKey, EventKind kind,
                     WallClock::time_point at) {
    HistoryEvent e;
    // Building an event twice gives two keys, so a resend must reuse the same event.
    e.eventKey = NewHistoryKey();
    e.sessionKey = sessionKey;
    e.kind = kind;
    e.at = at;
    e.port = r.port;
    e.portDescription = r.portDescription;
    e.toolVersion = r.toolVersion;
    e.originalNumber = r.originalNumber;
    e.serialNumber = r.serialNumber;
    e.idNumber = r.idNumber;
    e.boschNumber = r.boschNumber;
    return e;
}
}  // namespace

HistoryEvent IdentificationEvent(const Reading& r, const std::string& sessionKey) {
    return EventOf(r, sessionKey, EventKind::Identification, r.finished);
}

HistoryEvent FaultsEvent(const Reading& r, const std::string& sessionKey) {
    HistoryEvent e = EventOf(r, sessionKey, EventKind::Faults, r.finished);
    // Without a fault answer the list stays empty, which reads back as an answer with no codes.
    if (r.faults) {
        for (const Fault& f : *r.faults) e.faults.push_back({f.code, f.count});
    }
    return e;
}

HistoryEvent ClearEvent(const Reading& r, const std::string& sessionKey, WallClock::time_point at) {
    return EventOf(r, sessionKey, EventKind::Clear, at);
}

Reading ReadingFromEvents(const std::vector<HistoryEvent>& events, DescribeFault describe) {
    std::vector<const HistoryEvent*> sorted;
    for (const auto& e : events) sorted.push_back(&e);
    // Stable, so of events with equal times the later one in the input wins below.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->at < b->at; });
    Reading r;
    if (sorted.empty()) return r;
    r.started = sorted.front()->at;
    r.finished = sorted.back()->at;
    for (const HistoryEvent* e : sorted) {
        r.toolVersion = e->toolVersion;
        r.port = e->port;
        r.portDescription = e->portDescription;
        r.originalNumber = e->originalNumber;
        r.serialNumber = e->serialNumber;
        r.idNumber = e->idNumber;
        r.boschNumber = e->boschNumber;
        if (e->kind == EventKind::Faults) {
            std::vector<Fault> faults;
            for (const HistoryFaultCount& f : e->faults) {
                // The history keeps the codes, not which record each came in:
                // a code with a button is taken as shown on one.
                faults.push_back({f.code, f.count, describe ? describe(f.code) : std::string(),
                                  HasFaultButton(f.code)});
            }
            // Replaces the earlier answer whole: 0x50 followed by 0x52 leaves only 0x52. An empty
            // list still counts as an answer.
            r.faults = std::move(faults);
        } else if (e->kind == EventKind::Clear) {
            r.clears.push_back(e->at);
        }
    }
    return r;
}

}  // namespace vpdiag
