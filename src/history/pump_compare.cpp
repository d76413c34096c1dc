/*
 * Sorts one pump's events by time and turns each fault answer into a column that says how every
 * listed code stands against the state before it. Two sets carry that state along: one holds the
 * codes of the latest answer and is emptied by a clear, the other gathers the codes of all answers
 * so far and survives clears. A clear makes no column of its own but marks the next one.
 */
#include "history/pump_compare.h"

#include <algorithm>
#include <set>

namespace vpdiag {

PumpComparison ComparePumpEvents(const std::vector<HistoryEvent>& events) {
    std::vector<const HistoryEvent*> sorted;
    for (const auto& e : events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->at < b->at; });

    PumpComparison result;
    std::set<std::uint8_t> all;
    for (const HistoryEvent* e : sorted) {
        for (const HistoryFaultCount& f : e->faults) all.insert(f.code);
    }
    // Complete before the first column is built, so entry i of each column's counts and changes
    // belongs to codes[i].
    result.codes.assign(all.begin(), all.end());

    std::set<std::uint8_t> before;  // stored just before the next answer
    std::set<std::uint8_t> seen;    // stored in any earlier answer
    bool cleared = false;
    for (const HistoryEvent* e : sorted) {
        if (e->kind == EventKind::Clear) {
            before.clear();
            cleared = true;
            continue;
        }
        if (e->kind != EventKind::Faults) continue;
        PumpColumn column;
        column.at = e->at;
        column.clearedBefore = cleared;
        std::set<std::uint8_t> now;
        for (std::uint8_t code : result.codes) {
            int count = 0;
            for (const HistoryFaultCount& f : e->faults) {
                if (f.code == code) count = f.count;
            }
            // Asked apart from the count, so an entry whose count is 0 is still present.
            const bool present =
                std::any_of(e->faults.begin(), e->faults.end(),
                            [code](const HistoryFaultCount& f) { return f.code == code; });
            const bool was = before.count(code) > 0;
            FaultChange change = FaultChange::Absent;
            if (present && was) {
                change = FaultChange::Stayed;
            } else if (present) {
                // For code 5, the answers {5}, {}, {5} give Came, Went, CameBack; {5}, a clear,
                // {5} give Came, CameBack, as the clear leaves `seen` alone.
                change = seen.count(code) ? FaultChange::CameBack : FaultChange::Came;
            } else if (was) {
                change = FaultChange::Went;
            }
            if (present) now.insert(code);
            column.counts.push_back(count);
            column.changes.push_back(change);
        }
        seen.insert(now.begin(), now.end());
        before = std::move(now);
        cleared = false;
        result.columns.push_back(std::move(column));
    }
    return result;
}

}  // namespace vpdiag
