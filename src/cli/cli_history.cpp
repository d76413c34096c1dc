/*
 * Turns one completed command into up to four history events and records them in the order
 * identification, faults, clear, faults after the clear. They share one session key, and a step
 * the result lacks yields no event. A failure comes back as the returned text, lesser news through
 * the notice.
 */
#include "cli/cli_history.h"

#include <QSettings>

#include "history/history_store.h"

namespace vpdiag::cli {

namespace {

// The history keeps each event at its own time: the reading's finish.
Reading At(Reading reading, WallClock::time_point at) {
    reading.finished = at;
    return reading;
}

// Works on its own copy, so the caller's reading keeps its faults and finish for the next event.
Reading WithAnswer(Reading reading, const FaultAnswer& answer) {
    reading.faults = answer.faults;
    return At(std::move(reading), answer.at);
}

}  // namespace

std::string RecordInHistory(const Result& result, const std::string& toolVersion,
                            std::string* notice) {
    QSettings settings;
    QString error;
    const std::unique_ptr<HistoryStore> store =
        HistoryStore::Open(HistoryConfig::FromSettings(settings), &error);
    if (!store) return error.toStdString();
    if (!error.isEmpty() && notice) *notice = error.toStdString();

    Reading reading = ToReading(result, toolVersion);
    const std::string session = NewHistoryKey();
    std::vector<HistoryEvent> events;
    if (result.identified)
        events.push_back(IdentificationEvent(At(reading, result.identifiedAt), session));
    if (result.faults) events.push_back(FaultsEvent(WithAnswer(reading, *result.faults), session));
    if (result.clearedAt) events.push_back(ClearEvent(reading, session, *result.clearedAt));
    if (result.afterClear)
        events.push_back(FaultsEvent(WithAnswer(reading, *result.afterClear), session));

    for (const HistoryEvent& event : events) {
        const RecordResult r = store->Record(event);
        // The first failure ends the loop: later events are not tried, and Flush is not reached.
        if (r.status == RecordResult::Failed) return r.message.toStdString();
        if (r.status == RecordResult::Queued && notice) *notice = r.message.toStdString();
    }
    store->Flush();
    return {};
}

}  // namespace vpdiag::cli
