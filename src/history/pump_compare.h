// One pump's fault answers side by side: for each answer, which faults came,
// went, came back or stayed since the state just before it. A confirmed clear
// empties that state: a fault the unit reports again after a clear "came
// back" — the repair did not cure it — and one it no longer reports was
// cleared, not "went".
#pragma once

#include <cstdint>
#include <vector>

#include "history/history_store.h"

namespace vpdiag {

enum class FaultChange { Absent, Came, Stayed, Went, CameBack };

struct PumpColumn {
    WallClock::time_point at;
    bool clearedBefore = false;  // a confirmed clear since the previous answer
    std::vector<int> counts;     // per code of PumpComparison::codes; 0: not stored
    std::vector<FaultChange> changes;
};

struct PumpComparison {
    std::vector<std::uint8_t> codes;  // every code any answer held, ascending
    std::vector<PumpColumn> columns;  // one per fault answer, oldest first
};

// `events`: one pump's fault answers and clears (HistoryStore::PumpEvents).
PumpComparison ComparePumpEvents(const std::vector<HistoryEvent>& events);

}  // namespace vpdiag
