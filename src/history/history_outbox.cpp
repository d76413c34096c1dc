// The queue of events that wait for the history server, and their delivery.
#include <QCoreApplication>
#include <QSqlQuery>

#include "history/history_store_impl.h"

namespace vpdiag {

int HistoryStore::QueuedCount() const {
    QSqlQuery q(impl_->Local());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) || !q.next()) return -1;
    return q.value(0).toInt();
}

void HistoryStore::NewSession() { impl_->serverGaveUp = false; }

QString HistoryStore::Flush() {
    {
        // PASSIVE: never waits for a reader or another copy's writer.
        QSqlQuery(impl_->Local()).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    if (!HasServer()) return {};
    impl_->serverGaveUp = false;
    return impl_->Deliver();
}

QString HistoryStore::Impl::Deliver() {
    QSqlDatabase local = Local();
    std::vector<std::string> keys;
    {
        QSqlQuery q(local);
        if (!q.exec(QStringLiteral("SELECT event_key FROM outbox ORDER BY rowid"))) {
            return QCoreApplication::translate("vpdiag::History", "Cannot read the queue in %1: %2")
                .arg(config.sqlitePath, q.lastError().text());
        }
        while (q.next()) keys.push_back(q.value(0).toString().toStdString());
    }
    if (keys.empty()) return {};
    QString why;
    if (!TryServer(&why)) return why;
    QSqlDatabase server = Server();
    for (const std::string& key : keys) {
        QString err;
        QSqlError sqlErr;
        auto found =
            Select(local, QStringLiteral("event_key = ?"), {QString::fromStdString(key)}, {}, &err);
        if (!err.isEmpty()) return err;
        if (!found.empty()) {
            // One transaction per event: the server has it whole or not at all.
            if (!server.transaction()) {
                const QString text = Scrub(server.lastError().text());
                server.close();
                serverGaveUp = true;
                gaveUpWhy = QCoreApplication::translate("vpdiag::History",
                                                        "The history server %1 went away: %2")
                                .arg(ServerLabel(), text);
                return gaveUpWhy;
            }
            if (!Insert(server, found.front(), &sqlErr) || !server.commit()) {
                err = sqlErr.isValid() ? sqlErr.text() : server.lastError().text();
                server.rollback();
                server.close();
                serverGaveUp = true;
                gaveUpWhy = QCoreApplication::translate("vpdiag::History",
                                                        "The history server %1 went away: %2")
                                .arg(ServerLabel(), Scrub(err));
                return gaveUpWhy;
            }
        }
        // Delivered (or already there): off the queue. Should this step fail,
        // the next flush sends the event again and the server ignores it.
        QSqlQuery del(local);
        del.prepare(QStringLiteral("DELETE FROM outbox WHERE event_key = ?"));
        del.addBindValue(QString::fromStdString(key));
        del.exec();
    }
    return {};
}

}  // namespace vpdiag
