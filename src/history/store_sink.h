// The history store behind a Recorder: StoreSink writes on the thread that
// made it (the command line, at the end of a command); HistoryWorker keeps
// its own StoreSink on a thread of its own, so that a server that is slow or
// never answers holds up neither the window nor the dialogue. Standard C++.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "history/recorder.h"

namespace vpdiag {

class StoreSink : public HistorySink {
  public:
    // The history is opened on the first write (or Store()), with the
    // configuration `config` gives then (by default the user's settings
    // file, DefaultSettingsFile(), with no translator).
    using ConfigSource = std::function<HistoryConfig()>;
    explicit StoreSink(ConfigSource config = {});
    ~StoreSink() override;

    void NewSession() override;
    void Write(std::vector<HistoryEvent> events) override;

    // The store, opened on first use; nullptr when it cannot be (Last() says why).
    HistoryStore* Store();
    // The outcome of the last write: Stored, Queued (its message says where
    // the reading waits) or Failed (the message says why; also when the
    // history cannot be opened). Empty before any write.
    const std::optional<RecordResult>& Last() const { return last_; }
    // A notice from the opening (a server that cannot be reached); empty if none.
    const std::string& OpenNotice() const { return openNotice_; }

  private:
    ConfigSource config_;
    std::unique_ptr<HistoryStore> store_;
    bool openFailed_ = false;
    std::string openError_;
    std::string openNotice_;
    std::optional<RecordResult> last_;
};

// A StoreSink on a thread of its own. Write, NewSession and Flush return at
// once and run in order on the worker's thread; each outcome comes back
// through `report`, called on that thread, in order: a window hands it on to
// its own thread (Qt's queued call, a posted Win32 message).
class HistoryWorker : public HistorySink {
  public:
    enum class Job { kWrite, kFlush };
    using Report = std::function<void(Job job, const RecordResult& result)>;
    explicit HistoryWorker(Report report, StoreSink::ConfigSource config = {});
    // Runs what was posted before, then ends the thread: waits for the write
    // in progress (at most the server's connect time-out).
    ~HistoryWorker() override;

    void NewSession() override;
    void Write(std::vector<HistoryEvent> events) override;
    // Sends what waits for the server, tries a server that failed once more,
    // and folds the SQLite log back. A non-empty notice comes back as Queued.
    void Flush();

  private:
    void Post(std::function<void()> job);
    void Run();

    Report report_;
    std::unique_ptr<StoreSink> sink_;  // used on thread_ only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is made
};

}  // namespace vpdiag
