// The history store's own state and the steps its parts share: the store
// (history_store.cpp) and the queue for the server (history_outbox.cpp).
// Private to src/history.
#pragma once

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <vector>

#include "history/history_store.h"

namespace vpdiag {

struct HistoryStore::Impl {
    HistoryConfig config;
    QString localName;
    QString serverName;
    bool serverReady = false;  // connected, and its schema checked
    // A server that did not answer is tried once per session: each attempt
    // can take the whole connect time-out, and one that never answers would
    // cost it again at every event. Until NewSession or Flush, the events
    // wait in the queue; `gaveUpWhy` says why.
    bool serverGaveUp = false;
    QString gaveUpWhy;

    QSqlDatabase Local() const { return QSqlDatabase::database(localName, false); }
    QSqlDatabase Server() const { return QSqlDatabase::database(serverName, false); }

    ~Impl() {
        for (const QString& name : {localName, serverName}) {
            if (name.isEmpty()) continue;
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                if (db.isOpen()) db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }

    // Never shows the password, even if a driver quotes the connection string.
    QString Scrub(QString text) const {
        if (config.server && !config.server->password.isEmpty()) {
            text.replace(config.server->password, QStringLiteral("********"));
        }
        return text.trimmed();
    }

    QString ServerLabel() const {
        return QStringLiteral("%1:%2/%3")
            .arg(config.server->host)
            .arg(config.server->port)
            .arg(config.server->database);
    }

    bool refused = false;  // the server's schema is newer than this version knows

    bool ConnectServer(QString* error);
    // ConnectServer, at most once after a failure: gives up for the session.
    bool TryServer(QString* error);
    // Sends the queue to the server (TryServer); empty when nothing waits.
    QString Deliver();
    QSqlDatabase ReadDatabase(QString* notice);
    bool Insert(QSqlDatabase& db, const HistoryEvent& e, QSqlError* error);
    std::vector<HistoryEvent> Select(QSqlDatabase& db, const QString& where,
                                     const QVariantList& binds, const QString& tail,
                                     QString* error);
    void AttachFaults(QSqlDatabase& db, std::vector<HistoryEvent>& events, QString* error);
};

}  // namespace vpdiag
