/*
 * Merges a unit's fault records into one row per code, in the order the codes first appear, and
 * picks out the codes without a button.
 */
#include "reading/reading.h"

#include <algorithm>

namespace vpdiag {

std::vector<Fault> FaultRows(const std::vector<FaultRecord>& held,
                             const std::vector<std::uint8_t>& buttons) {
    std::vector<Fault> rows;
    for (const FaultRecord& record : held) {
        auto same = std::find_if(rows.begin(), rows.end(),
                                 [&](const Fault& f) { return f.code == record.code; });
        // Records (5, count 1), (7, count 2), (5, count 3) give two rows: 5 with count 3, then 7
        // with count 2.
        if (same != rows.end()) {
            // A code the unit keeps twice is one button, and its hint ends in
            // the later record's count.
            same->count = record.count;
            continue;
        }
        Fault row;
        row.code = record.code;
        row.count = record.count;
        row.button = std::find(buttons.begin(), buttons.end(), record.code) != buttons.end();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::uint8_t> CodesWithoutButton(const std::vector<Fault>& faults) {
    std::vector<std::uint8_t> codes;
    for (const Fault& f : faults) {
        if (!f.button) codes.push_back(f.code);
    }
    return codes;
}

}  // namespace vpdiag
