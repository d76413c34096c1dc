/*
 * Passes each step of a dialogue to the reading assembly and turns the pieces it reports as
 * completed into history events under one session key. Linked renews the key and drops what was
 * pending. Completed is the one place that builds events, and it either hands them to the sink at
 * once or holds them for Finish.
 */
#include "history/recorder.h"

#include <utility>

namespace vpdiag {

Recorder::Recorder(ReadingAssembly::Describe describe, HistorySink* sink, Mode mode)
    : assembly_(std::move(describe)), sink_(sink), mode_(mode) {}

void Recorder::Linked(std::string port, std::string portDescription, std::string toolVersion,
                      WallClock::time_point now) {
    assembly_.Begin(std::move(port), std::move(portDescription), std::move(toolVersion), now);
    sessionKey_ = NewHistoryKey();
    pending_.clear();
    if (sink_) sink_->NewSession();
}

void Recorder::Field(IdentNumber field, const std::string& text, WallClock::time_point now) {
    assembly_.Field(field, text, now);
}

void Recorder::IdentificationComplete(WallClock::time_point now) {
    Completed(assembly_.IdentificationComplete(now));
}

void Recorder::FaultsRead(const FaultRecords& answer, WallClock::time_point now) {
    Completed(assembly_.FaultsRead(answer, now));
}

void Recorder::Cleared(WallClock::time_point now) { Completed(assembly_.Cleared(now)); }

void Recorder::Completed(ReadingAssembly::Completed completed) {
    // Told of a step without the link's start (an observer added late): the
    // session starts here.
    if (sessionKey_.empty()) sessionKey_ = NewHistoryKey();
    const Reading& reading = assembly_.Current();
    HistoryEvent event;
    switch (completed) {
        case ReadingAssembly::Completed::kIdentification:
            event = IdentificationEvent(reading, sessionKey_);
            break;
        case ReadingAssembly::Completed::kFaults:
            event = FaultsEvent(reading, sessionKey_);
            break;
        case ReadingAssembly::Completed::kClear:
            event = ClearEvent(reading, sessionKey_, reading.clears.back());
            break;
        case ReadingAssembly::Completed::kNothing:
            return;
    }
    if (mode_ == Mode::kAtFinish) {
        // Held even without a sink, so Finish still returns true when a step completed.
        pending_.push_back(std::move(event));
    } else if (sink_) {
        // Each piece is a transaction of its own here; without a sink it is dropped.
        sink_->Write({std::move(event)});
    }
}

bool Recorder::Finish() {
    if (pending_.empty()) return false;
    // Moved out and then cleared, so a second Finish finds nothing and returns false.
    std::vector<HistoryEvent> events = std::move(pending_);
    pending_.clear();
    if (sink_) sink_->Write(std::move(events));
    return true;
}

}  // namespace vpdiag
