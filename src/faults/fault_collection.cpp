// Collects the data bytes of the unit's answer to a fault request, cuts them
// into 8-byte records and shows a button per fault code found.
#include "faults/fault_collection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "faults/catalogue.h"

namespace vpdiag {

namespace {
constexpr int kRecords = 15;
constexpr int kRecordSize = 8;
constexpr const char* kHintPrefix = "Сетчик ошибок ";

}  // namespace

void AddFaultByte(Link& l) {
    SharedState& st = l.st;
    std::lock_guard lock(st.faultMutex);
    if (!st.FaultMode) return;  // a new request reset the collection meanwhile
    if (st.FaultBytes.count < st.FaultBytes.bytes.size())
        st.FaultBytes.bytes[st.FaultBytes.count++] = st.RxByte;
}

void ParseFaults(Link& l) {
    SharedState& st = l.st;
    std::lock_guard lock(st.faultMutex);
    if (!st.FaultMode) return;
    st.FaultMode = false;
    // Slots beyond the count are zero since the last reset, so the first 120
    // slots are cut whatever the count.
    std::copy_n(st.FaultBytes.bytes.begin(), st.FaultTable.size(), st.FaultTable.begin());
    FaultRecords answer;
    answer.noneFound = st.FaultTable[0] == 0;
    if (answer.noneFound) l.ui.SetVisible(Control::status, true);
    for (int r = 0; r < kRecords; ++r) {
        const std::uint8_t* record = &st.FaultTable[r * kRecordSize];
        if (auto button = FaultButton(record[0])) {
            l.ui.SetVisible(*button, true);
            answer.shown.push_back({record[0], record[1]});
        }
    }
    l.ui.SwitchTimer(Timer::Timer2, true);
    if (l.observer) {
        // The buttons cover 0x50 ... 0x5E in the first 15 records only; the
        // unit may hold more (another code, a 16th record). Every record
        // that came, the last one cut short by the answer's end perhaps.
        const std::size_t received = st.FaultBytes.count;
        const auto& bytes = st.FaultBytes.bytes;
        for (std::size_t at = 0; at < received; at += kRecordSize) {
            const std::uint8_t code = bytes[at];
            const std::uint8_t count = at + 1 < received ? bytes[at + 1] : 0;
            if (code != 0) answer.held.push_back({code, count});
        }
        l.observer->FaultsRead(answer);
    }
}

void ResetFaults(Link& l) {
    SharedState& st = l.st;
    st.FaultBytes.bytes.fill(0);
    // The table goes too: a Timer2 tick already due (queued, or waiting on
    // the lock while a clear is carried out) then shows nothing.
    st.FaultTable.fill(0);
    for (int code = 0x50; code <= 0x5E; ++code) {
        const Control button = *FaultButton(static_cast<std::uint8_t>(code));
        l.ui.SetVisible(button, false);
        l.ui.SetHint(button, "");
    }
    l.ui.SetVisible(Control::status, false);
    // A display still due from the previous answer must not come back.
    l.ui.SwitchTimer(Timer::Timer2, false);
}

void Timer2Timer(Link& l) {
    SharedState& st = l.st;
    std::lock_guard lock(st.faultMutex);
    l.ui.SetEnabled(Control::Button4, true);
    for (int r = 0; r < kRecords; ++r) {
        const std::uint8_t* record = &st.FaultTable[r * kRecordSize];
        if (auto button = FaultButton(record[0])) {
            l.ui.SetVisible(*button, true);
            l.ui.SetHint(*button, kHintPrefix + std::to_string(record[1]));
        }
    }
    l.ui.SwitchTimer(Timer::Timer2, false);
    l.ui.SetEnabled(Control::Button1, true);
}

void ShowFaultText(Link& l, std::uint8_t code, CatalogueLanguage lang) {
    l.ui.SetText(Control::Memo2, FaultCatalogueText(code, lang));
}

}  // namespace vpdiag
