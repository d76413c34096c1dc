/*
 * Puts a recorder's events into the history store, either on the calling thread or through a queue
 * served by one worker thread. The store is opened on first use, and the outcome of each write, or
 * the reason the opening failed, is kept as the last result. The worker turns its calls into jobs,
 * queues them under the mutex and runs them in posting order, so the store is used on its thread
 * alone.
 */
#include "history/store_sink.h"

#include <utility>

#include "settings/settings.h"

namespace vpdiag {

StoreSink::StoreSink(ConfigSource config) : config_(std::move(config)) {}
StoreSink::~StoreSink() = default;

HistoryStore* StoreSink::Store() {
    // A failed opening is remembered and not tried again by this sink, so each later write fails
    // with the same openError_.
    if (store_ || openFailed_) return store_.get();
    HistoryConfig config;
    if (config_) {
        config = config_();
    } else {
        SettingsFile settings(DefaultSettingsFile());
        config = HistoryConfig::FromSettings(settings);
    }
    std::string message;
    // `message` has two meanings: the reason when no store comes back, a notice when one does.
    store_ = HistoryStore::Open(config, &message);
    if (!store_) {
        openFailed_ = true;
        openError_ = message;
    } else {
        openNotice_ = message;
    }
    return store_.get();
}

void StoreSink::NewSession() {
    // Does not open the store: one not yet opened has no earlier session to leave behind.
    if (store_) store_->NewSession();
}

void StoreSink::Write(std::vector<HistoryEvent> events) {
    HistoryStore* store = Store();
    if (!store) {
        last_ = RecordResult{RecordResult::Failed, openError_};
        return;
    }
    last_ = store->Record(events);
}

HistoryWorker::HistoryWorker(Report report, StoreSink::ConfigSource config)
    : report_(std::move(report)),
      sink_(std::make_unique<StoreSink>(std::move(config))),
      thread_([this] { Run(); }) {}

HistoryWorker::~HistoryWorker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, and everything posted has run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so Post does not wait for a slow job.
        job();
    }
    // The store's connections close on the thread that used them.
    sink_.reset();
}

void HistoryWorker::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HistoryWorker::NewSession() {
    Post([this] { sink_->NewSession(); });
}

void HistoryWorker::Write(std::vector<HistoryEvent> events) {
    Post([this, events = std::move(events)]() mutable {
        sink_->Write(std::move(events));
        // Last() holds a value here, as StoreSink::Write sets it on both of its paths.
        if (report_) report_(Job::kWrite, *sink_->Last());
    });
}

void HistoryWorker::Flush() {
    Post([this] {
        // Opens the history if no write has done so yet.
        HistoryStore* store = sink_->Store();
        if (!store) return;
        const std::string notice = store->Flush();
        if (report_) {
            report_(Job::kFlush, notice.empty() ? RecordResult{RecordResult::Stored, {}}
                                                : RecordResult{RecordResult::Queued, notice});
        }
    });
}

}  // namespace vpdiag
