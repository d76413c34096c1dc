#include "history/store_sink.h"

#include <QSettings>
#include <utility>

namespace vpdiag {

StoreSink::StoreSink(ConfigSource config) : config_(std::move(config)) {}
StoreSink::~StoreSink() = default;

HistoryStore* StoreSink::Store() {
    if (store_ || openFailed_) return store_.get();
    HistoryConfig config;
    if (config_) {
        config = config_();
    } else {
        QSettings settings;
        config = HistoryConfig::FromSettings(settings);
    }
    QString message;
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

namespace {
// Runs each posted job on the thread it lives on.
class Runner : public QObject {};
}  // namespace

HistoryWorker::HistoryWorker(QObject* context, Report report, StoreSink::ConfigSource config)
    : context_(context),
      report_(std::move(report)),
      worker_(new Runner),
      sink_(std::make_unique<StoreSink>(std::move(config))) {
    thread_.setObjectName(QStringLiteral("history"));
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

HistoryWorker::~HistoryWorker() {
    // After the jobs posted before: the store's connections belong to the
    // worker's thread, and close there.
    Post([this] {
        sink_.reset();
        thread_.quit();
    });
    thread_.wait();
}

void HistoryWorker::Post(std::function<void()> job) {
    QMetaObject::invokeMethod(worker_, std::move(job), Qt::QueuedConnection);
}

void HistoryWorker::Tell(Job job, const RecordResult& result) {
    if (!report_ || !context_) return;
    QMetaObject::invokeMethod(
        context_, [report = report_, job, result] { report(job, result); }, Qt::QueuedConnection);
}

void HistoryWorker::NewSession() {
    Post([this] { sink_->NewSession(); });
}

void HistoryWorker::Write(std::vector<HistoryEvent> events) {
    Post([this, events = std::move(events)]() mutable {
        sink_->Write(std::move(events));
        Tell(Job::kWrite, *sink_->Last());
    });
}

void HistoryWorker::Flush() {
    Post([this] {
        HistoryStore* store = sink_->Store();
        if (!store) return;
        const QString notice = store->Flush();
        Tell(Job::kFlush, notice.isEmpty() ? RecordResult{RecordResult::Stored, {}}
                                           : RecordResult{RecordResult::Queued, notice});
    });
}

}  // namespace vpdiag
