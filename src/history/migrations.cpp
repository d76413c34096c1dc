#include "history/migrations.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "history/history_store.h"

namespace vpdiag {

// The messages are translate() calls with their literals (context
// vpdiag::History), so that lupdate finds them and the window and vpdiag-cli
// give them in the chosen language.

namespace {

struct Step {
    QSqlDatabase& db;
    Dialect dialect;
    QString* error;

    bool Exec(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    }
    QString IdColumn() const {
        return dialect == Dialect::Sqlite
                   ? QStringLiteral("INTEGER PRIMARY KEY")
                   : QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    }
};

// Version 1: one row per event, the fault codes as text "50:7,53:2".
bool ToVersion1(Step& s) {
    return s.Exec(QStringLiteral("CREATE TABLE events ("
                                 " id %1,"
                                 " event_key TEXT NOT NULL UNIQUE,"
                                 " session_key TEXT NOT NULL,"
                                 " kind TEXT NOT NULL,"
                                 " at_ms BIGINT NOT NULL,"
                                 " port TEXT NOT NULL,"
                                 " original_number TEXT NOT NULL,"
                                 " serial_number TEXT NOT NULL,"
                                 " id_number TEXT NOT NULL,"
                                 " bosch_number TEXT NOT NULL,"
                                 " faults TEXT)")
                      .arg(s.IdColumn())) &&
           s.Exec(QStringLiteral("CREATE INDEX events_at ON events (at_ms)"));
}

// Version 2: the adapter's description and the tool's version on each row;
// the fault codes as rows of their own; an index per identification field;
// the queue of events that wait for the server.
bool ToVersion2(Step& s) {
    if (!s.Exec(QStringLiteral(
            "ALTER TABLE events ADD COLUMN port_description TEXT NOT NULL DEFAULT ''")) ||
        !s.Exec(QStringLiteral(
            "ALTER TABLE events ADD COLUMN tool_version TEXT NOT NULL DEFAULT ''")) ||
        !s.Exec(QStringLiteral("CREATE TABLE event_faults ("
                               " event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,"
                               " code INTEGER NOT NULL,"
                               " count INTEGER NOT NULL,"
                               " PRIMARY KEY (event_id, code))"))) {
        return false;
    }
    // Move the codes out of the text column, row by row.
    QSqlQuery old(s.db);
    if (!old.exec(QStringLiteral("SELECT id, faults FROM events WHERE faults IS NOT NULL AND "
                                 "faults <> ''"))) {
        *s.error = old.lastError().text();
        return false;
    }
    std::vector<std::pair<qint64, QString>> rows;
    while (old.next()) rows.emplace_back(old.value(0).toLongLong(), old.value(1).toString());
    old.finish();
    for (const auto& [id, text] : rows) {
        for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(QLatin1Char(':'));
            bool codeOk = false, countOk = false;
            const int code = parts.value(0).trimmed().toInt(&codeOk, 16);
            const int count = parts.value(1).trimmed().toInt(&countOk, 10);
            if (parts.size() != 2 || !codeOk || !countOk) {
                *s.error = QCoreApplication::translate(
                               "vpdiag::History",
                               "row %1 holds the fault text \"%2\", which cannot be read")
                               .arg(id)
                               .arg(text);
                return false;
            }
            QSqlQuery ins(s.db);
            ins.prepare(QStringLiteral(
                "INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?)"));
            ins.addBindValue(id);
            ins.addBindValue(code);
            ins.addBindValue(count);
            if (!ins.exec()) {
                *s.error = ins.lastError().text();
                return false;
            }
        }
    }
    return s.Exec(QStringLiteral("ALTER TABLE events DROP COLUMN faults")) &&
           s.Exec(QStringLiteral("CREATE INDEX events_original ON events (original_number)")) &&
           s.Exec(QStringLiteral("CREATE INDEX events_serial ON events (serial_number)")) &&
           s.Exec(QStringLiteral("CREATE INDEX events_id ON events (id_number)")) &&
           s.Exec(QStringLiteral("CREATE INDEX events_bosch ON events (bosch_number)")) &&
           s.Exec(QStringLiteral("CREATE INDEX events_session ON events (session_key)")) &&
           s.Exec(QStringLiteral("CREATE TABLE outbox (event_key TEXT PRIMARY KEY)"));
}

const std::vector<std::function<bool(Step&)>>& Steps() {
    static const std::vector<std::function<bool(Step&)>> steps{ToVersion1, ToVersion2};
    return steps;
}

bool Begin(QSqlDatabase& db, Dialect dialect, QString* error) {
    QSqlQuery q(db);
    if (dialect == Dialect::Sqlite) {
        // Take the write lock before reading the version: a second copy of the
        // tool opening the same file waits here and then finds it migrated.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    }
    if (!q.exec(QStringLiteral("BEGIN")) ||
        // Benches starting together take turns (the number is arbitrary, ours).
        !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7261903)"))) {
        *error = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

}  // namespace

int SchemaVersion(QSqlDatabase& db, QString* error) {
    if (!db.tables().contains(QStringLiteral("schema_version"))) return 0;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"))) {
        *error = q.lastError().text();
        return -1;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

bool ApplyMigrationsUpTo(QSqlDatabase& db, Dialect dialect, int target, QString* error) {
    if (!Begin(db, dialect, error)) return false;
    Step step{db, dialect, error};
    auto fail = [&db]() {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    int version = SchemaVersion(db, error);
    if (version < 0) return fail();
    if (version > HistoryStore::kSchemaVersion) {
        *error = QCoreApplication::translate(
                     "vpdiag::History",
                     "the history was written by a newer version of vpdiag (schema %1, this "
                     "version knows schema %2). Nothing was written to it; update vpdiag.")
                     .arg(version)
                     .arg(HistoryStore::kSchemaVersion);
        return fail();
    }
    if (version == 0 &&
        !step.Exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"))) {
        return fail();
    }
    const auto& steps = Steps();
    for (; version < target && version < static_cast<int>(steps.size()); ++version) {
        if (!steps[version](step)) {
            *error = QCoreApplication::translate("vpdiag::History",
                                                 "cannot bring the history to schema %1: %2")
                         .arg(version + 1)
                         .arg(*error);
            return fail();
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(version + 1);
        if (!q.exec()) {
            *error = q.lastError().text();
            return fail();
        }
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        *error = commit.lastError().text();
        return fail();
    }
    return true;
}

bool ApplyMigrations(QSqlDatabase& db, Dialect dialect, QString* error) {
    return ApplyMigrationsUpTo(db, dialect, HistoryStore::kSchemaVersion, error);
}

}  // namespace vpdiag
