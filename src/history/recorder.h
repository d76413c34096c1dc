// One session's reading and its history writes, for every front end: the
// reading built from the dialogue observer's events (ReadingAssembly), the
// session's key that ties its events together, and what goes to the history
// when. Standard C++ only; the store sits behind HistorySink.
//
// Threads: none of its own. Feed it on one thread, in the order the link
// thread saw things happen (the window posts each event to its UI thread,
// the command line to its loop).
#pragma once

#include <string>
#include <vector>

#include "dialogue/observer.h"
#include "history/history_event.h"
#include "reading/assembly.h"

namespace vpdiag {

// Where the recorder's events go: the history store, on this thread or on a
// worker of its own. It reports its outcome by its own means.
class HistorySink {
  public:
    virtual ~HistorySink() = default;
    // A new dialogue begins: a server that failed in the last one may be tried
    // once again.
    virtual void NewSession() {}
    // Writes the events in one transaction: all of them, or none.
    virtual void Write(std::vector<HistoryEvent> events) = 0;
};

class Recorder {
  public:
    enum class Mode {
        // Each piece goes to the history as it completes (the window: a
        // reading left half-way is kept up to there).
        kAsCompleted,
        // The pieces wait for Finish and go in one transaction (a command:
        // the history has its reading whole or not at all).
        kAtFinish,
    };

    // `sink` may be null (no history) and may be set later.
    Recorder(ReadingAssembly::Describe describe, HistorySink* sink, Mode mode);

    void SetSink(HistorySink* sink) { sink_ = sink; }

    // The dialogue observer's events.
    // A dialogue began on `port`: a new reading and a new session key. What a
    // command had pending from an abandoned dialogue is dropped: the reading
    // is the one of the dialogue that completes.
    void Linked(std::string port, std::string portDescription, std::string toolVersion,
                WallClock::time_point now);
    void Field(IdentNumber field, const std::string& text, WallClock::time_point now);
    void IdentificationComplete(WallClock::time_point now);
    void FaultsRead(const FaultRecords& answer, WallClock::time_point now);
    void Cleared(WallClock::time_point now);

    // kAtFinish: writes what the session completed, in one transaction.
    // Returns whether there was anything to write.
    bool Finish();

    bool HasReading() const { return assembly_.HasReading(); }
    const Reading& Current() const { return assembly_.Current(); }
    const std::string& SessionKey() const { return sessionKey_; }
    // The events completed and not yet handed to the sink (kAtFinish).
    const std::vector<HistoryEvent>& Pending() const { return pending_; }

  private:
    void Completed(ReadingAssembly::Completed completed);

    ReadingAssembly assembly_;
    HistorySink* sink_;
    Mode mode_;
    std::string sessionKey_;
    std::vector<HistoryEvent> pending_;
};

}  // namespace vpdiag
