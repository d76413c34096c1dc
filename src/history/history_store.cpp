#include "history/history_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <map>

#include "history/history_store_impl.h"
#include "history/migrations.h"
#include "history/private_files.h"

namespace vpdiag {

// The messages are translate() calls with their literals (context
// vpdiag::History), so that lupdate finds them and the window and vpdiag-cli
// give them in the chosen language.

namespace {

// PostgreSQL refuses U+0000 in text, and a unit's identification may carry
// zero bytes where its block left them. Both databases store them as U+2400
// (a character the unit's code page cannot produce), so the texts read back
// exactly as the unit sent them, whichever database holds them.
QString ToDb(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QChar(0), QChar(0x2400));
    return s;
}
std::string FromDb(const QVariant& value) {
    QString s = value.toString();
    s.replace(QChar(0x2400), QChar(0));
    return s.toStdString();
}

qint64 ToMs(WallClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
WallClock::time_point FromMs(qint64 ms) {
    return WallClock::time_point(std::chrono::milliseconds(ms));
}

const char* KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Identification:
            return "ident";
        case EventKind::Faults:
            return "faults";
        case EventKind::Clear:
            return "clear";
    }
    return "ident";
}
EventKind KindFromName(const QString& name) {
    if (name == QLatin1String("faults")) return EventKind::Faults;
    if (name == QLatin1String("clear")) return EventKind::Clear;
    return EventKind::Identification;
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vpdiag-history-%1").arg(counter.fetch_add(1));
}

// Up to this many distinct values of a filtered field are looked up through
// its index; more, and the rows are found by scanning in time order, where
// matches then come soon.
constexpr int kFewValues = 50;

const char kColumns[] =
    "id, event_key, session_key, kind, at_ms, port, port_description, tool_version, "
    "original_number, serial_number, id_number, bosch_number";

HistoryEvent EventFromQuery(const QSqlQuery& q) {
    HistoryEvent e;
    e.id = q.value(0).toLongLong();
    e.eventKey = q.value(1).toString().toStdString();
    e.sessionKey = q.value(2).toString().toStdString();
    e.kind = KindFromName(q.value(3).toString());
    e.at = FromMs(q.value(4).toLongLong());
    e.port = FromDb(q.value(5));
    e.portDescription = FromDb(q.value(6));
    e.toolVersion = FromDb(q.value(7));
    e.originalNumber = FromDb(q.value(8));
    e.serialNumber = FromDb(q.value(9));
    e.idNumber = FromDb(q.value(10));
    e.boschNumber = FromDb(q.value(11));
    return e;
}

// A LIKE pattern that finds `text` anywhere, its own % and _ taken literally.
QString ContainsPattern(const std::string& text) {
    QString s = ToDb(text);
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('%'), QLatin1String("\\%"));
    s.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + s + QLatin1Char('%');
}

}  // namespace

// ---- the store ----

bool HistoryStore::Impl::ConnectServer(QString* error) {
    QSqlDatabase db = Server();
    if (!db.isOpen()) {
        serverReady = false;
        if (!db.open()) {
            *error = QCoreApplication::translate("vpdiag::History",
                                                 "The history server %1 cannot be reached: %2")
                         .arg(ServerLabel(), Scrub(db.lastError().text()));
            db.close();
            return false;
        }
    }
    if (!serverReady) {
        QString why;
        if (!ApplyMigrations(db, Dialect::Postgres, &why)) {
            *error = QCoreApplication::translate("vpdiag::History", "The history server %1: %2")
                         .arg(ServerLabel(), Scrub(why));
            refused = db.isOpen();
            db.close();
            return false;
        }
        serverReady = true;
    }
    return true;
}

bool HistoryStore::Impl::TryServer(QString* error) {
    if (serverGaveUp) {
        *error = gaveUpWhy;
        return false;
    }
    if (ConnectServer(error)) return true;
    serverGaveUp = true;
    gaveUpWhy = *error;
    return false;
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const HistoryConfig& config, QString* error) {
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    impl->localName = NextConnectionName();
    const QString path = config.sqlitePath;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QCoreApplication::translate(
            "vpdiag::History",
            "The history needs Qt's SQLite driver (Debian package libqt6sql6-sqlite).");
        return nullptr;
    }
    if (path.isEmpty()) {
        *error = QCoreApplication::translate("vpdiag::History",
                                             "No home folder is known for the history: set HOME.");
        return nullptr;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolder(folder)) {
        *error = QCoreApplication::translate("vpdiag::History",
                                             "Cannot create the folder %1 for the history.")
                     .arg(folder);
        return nullptr;
    }
    // SQLite gives its log files (-wal, -shm) the mode of the history file;
    // those an older version left behind are narrowed too.
    MakePrivateFile(path);
    for (const char* log : {"-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(log)))
            MakePrivateFile(path + QLatin1String(log));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), impl->localName);
        db.setDatabaseName(path);
        // Another copy of the tool may hold the write lock for a moment:
        // wait for it rather than fail.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, config.busyTimeoutMs)));
        if (!db.open()) {
            *error = QCoreApplication::translate("vpdiag::History",
                                                 "Cannot open the history file %1: %2")
                         .arg(path, db.lastError().text());
            return nullptr;
        }
        QSqlQuery q(db);
        // WAL lets readers and one writer work at once; with the busy time-out
        // two copies of the tool on one computer both get their rows in.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            *error = QCoreApplication::translate("vpdiag::History",
                                                 "Cannot open the history file %1: %2")
                         .arg(path, q.lastError().text().isEmpty()
                                        ? QCoreApplication::translate("vpdiag::History",
                                                                      "no write-ahead log")
                                        : q.lastError().text());
            return nullptr;
        }
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Copying the log back into the file (a checkpoint) takes longer than
        // a write should: it runs in Flush(), on the caller's timer, and here
        // only should the log grow past ~40 MB with no Flush() at all.
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        QString why;
        if (!ApplyMigrations(db, Dialect::Sqlite, &why)) {
            *error = QCoreApplication::translate("vpdiag::History", "The history file %1: %2")
                         .arg(path, why);
            return nullptr;
        }
    }
    if (config.server) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *error = QCoreApplication::translate(
                "vpdiag::History",
                "A history server is set, but Qt's PostgreSQL driver is missing (Debian "
                "package libqt6sql6-psql).");
            return nullptr;
        }
        impl->serverName = NextConnectionName();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), impl->serverName);
        db.setHostName(config.server->host);
        db.setPort(config.server->port);
        db.setDatabaseName(config.server->database);
        if (!config.server->user.isEmpty()) db.setUserName(config.server->user);
        // No password: libpq finds it in ~/.pgpass by itself.
        if (!config.server->password.isEmpty()) db.setPassword(config.server->password);
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1").arg(std::max(1, config.connectTimeoutSeconds)));
        QString why;
        if (!impl->TryServer(&why)) {
            // A refused schema is final; an unreachable server only delays.
            if (impl->refused) {
                *error = why;
                return nullptr;
            }
            *error = why + QLatin1Char('\n') +
                     QCoreApplication::translate(
                         "vpdiag::History",
                         "Readings are kept on this computer until the server answers.");
        }
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(impl)));
}

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HistoryStore::~HistoryStore() = default;

bool HistoryStore::HasServer() const { return impl_->config.server.has_value(); }

bool HistoryStore::Impl::Insert(QSqlDatabase& db, const HistoryEvent& e, QSqlError* error) {
    QSqlQuery q(db);
    // The key makes a second delivery of the same event a no-op.
    q.prepare(QStringLiteral(
        "INSERT INTO events (event_key, session_key, kind, at_ms, port, port_description, "
        "tool_version, original_number, serial_number, id_number, bosch_number) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (event_key) DO NOTHING "
        "RETURNING id"));
    q.addBindValue(QString::fromStdString(e.eventKey));
    q.addBindValue(QString::fromStdString(e.sessionKey));
    q.addBindValue(QString::fromLatin1(KindName(e.kind)));
    q.addBindValue(static_cast<qint64>(ToMs(e.at)));
    for (const std::string* text : {&e.port, &e.portDescription, &e.toolVersion, &e.originalNumber,
                                    &e.serialNumber, &e.idNumber, &e.boschNumber}) {
        q.addBindValue(ToDb(*text));
    }
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    // The event's row, new or delivered before. Its id is looked up by its
    // key rather than taken from RETURNING alone: an inserted row whose
    // RETURNING row did not come back would otherwise keep its fault codes
    // out of the history while the write counted as done.
    qint64 id = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    if (id < 0) {
        QSqlQuery find(db);
        find.prepare(QStringLiteral("SELECT id FROM events WHERE event_key = ?"));
        find.addBindValue(QString::fromStdString(e.eventKey));
        if (!find.exec() || !find.next()) {
            *error = find.lastError();
            return false;
        }
        id = find.value(0).toLongLong();
    }
    for (const HistoryFaultCount& f : e.faults) {
        QSqlQuery fq(db);
        // A second delivery of the same event finds its codes there already.
        fq.prepare(
            QStringLiteral("INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, "
                           "?) ON CONFLICT (event_id, code) DO NOTHING"));
        fq.addBindValue(id);
        fq.addBindValue(static_cast<int>(f.code));
        fq.addBindValue(f.count);
        if (!fq.exec()) {
            *error = fq.lastError();
            return false;
        }
    }
    return true;
}

namespace {
QString WriteFailure(const QString& where, const QSqlError& err, const QString& text) {
    // SQLite's primary code is the low byte of its extended one: 5 busy,
    // 6 locked, 8 read-only, 10 I/O (a write the kernel refused), 13 full.
    const int code = err.nativeErrorCode().toInt() & 0xff;
    if (code == 5 || code == 6) {
        return QCoreApplication::translate("vpdiag::History",
                                           "The history file %1 is locked by another program: %2")
            .arg(where, text);
    }
    if (code == 10 || code == 13) {
        return QCoreApplication::translate(
                   "vpdiag::History",
                   "Cannot write to the history file %1 (disk full, or the file may not grow): %2")
            .arg(where, text);
    }
    if (code == 8) {
        return QCoreApplication::translate("vpdiag::History",
                                           "The history file %1 is read-only: %2")
            .arg(where, text);
    }
    return QCoreApplication::translate("vpdiag::History", "Cannot write to the history file %1: %2")
        .arg(where, text);
}
}  // namespace

RecordResult HistoryStore::Record(const HistoryEvent& event) {
    return Record(std::vector<HistoryEvent>{event});
}

RecordResult HistoryStore::Record(const std::vector<HistoryEvent>& events) {
    if (events.empty()) return {RecordResult::Stored, {}};
    QSqlDatabase db = impl_->Local();
    const QString path = impl_->config.sqlitePath;
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock at once (waiting out the busy time-out),
    // so the transaction never has to give up half-way for another writer.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return {RecordResult::Failed, WriteFailure(path, q.lastError(), q.lastError().text())};
    }
    QSqlError err;
    bool ok = true;
    for (std::size_t i = 0; ok && i < events.size(); ++i) {
        HistoryEvent e = events[i];
        if (e.eventKey.empty()) e.eventKey = NewHistoryKey();
        if (e.sessionKey.empty()) e.sessionKey = e.eventKey;
        ok = impl_->Insert(db, e, &err);
        if (ok && HasServer()) {
            QSqlQuery out(db);
            out.prepare(
                QStringLiteral("INSERT INTO outbox (event_key) VALUES (?) ON CONFLICT DO NOTHING"));
            out.addBindValue(QString::fromStdString(e.eventKey));
            ok = out.exec();
            if (!ok) err = out.lastError();
        }
    }
    if (ok && !q.exec(QStringLiteral("COMMIT"))) {
        ok = false;
        err = q.lastError();
    }
    if (!ok) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return {RecordResult::Failed, WriteFailure(path, err, err.text())};
    }
    if (!HasServer()) return {RecordResult::Stored, {}};
    const QString notice = impl_->Deliver();
    if (notice.isEmpty()) return {RecordResult::Stored, {}};
    return {
        RecordResult::Queued,
        notice + QLatin1Char('\n') +
            QCoreApplication::translate(
                "vpdiag::History",
                "The reading is kept on this computer and goes to the server when it answers.")};
}

std::vector<HistoryEvent> HistoryStore::Impl::Select(QSqlDatabase& db, const QString& where,
                                                     const QVariantList& binds, const QString& tail,
                                                     QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM events").arg(QLatin1String(kColumns));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    sql += QLatin1Char(' ') + tail;
    q.prepare(sql);
    for (const QVariant& v : binds) q.addBindValue(v);
    std::vector<HistoryEvent> events;
    if (!q.exec()) {
        *error = Scrub(q.lastError().text());
        return events;
    }
    while (q.next()) events.push_back(EventFromQuery(q));
    AttachFaults(db, events, error);
    return events;
}

void HistoryStore::Impl::AttachFaults(QSqlDatabase& db, std::vector<HistoryEvent>& events,
                                      QString* error) {
    std::map<qint64, HistoryEvent*> byId;
    for (auto& e : events) {
        if (e.kind == EventKind::Faults) byId[e.id] = &e;
    }
    if (byId.empty()) return;
    QStringList marks;
    for (std::size_t i = 0; i < byId.size(); ++i) marks << QStringLiteral("?");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT event_id, code, count FROM event_faults WHERE event_id IN "
                             "(%1) ORDER BY event_id, code")
                  .arg(marks.join(QLatin1Char(','))));
    for (const auto& [id, e] : byId) q.addBindValue(id);
    if (!q.exec()) {
        *error = Scrub(q.lastError().text());
        return;
    }
    while (q.next()) {
        auto it = byId.find(q.value(0).toLongLong());
        if (it != byId.end()) {
            it->second->faults.push_back(
                {static_cast<std::uint8_t>(q.value(1).toInt()), q.value(2).toInt()});
        }
    }
}

// The database that answers queries: the shared one when it answers.
QSqlDatabase HistoryStore::Impl::ReadDatabase(QString* notice) {
    if (config.server) {
        QString why;
        if (TryServer(&why)) return Server();
        if (notice) {
            *notice = why + QLatin1Char('\n') +
                      QCoreApplication::translate("vpdiag::History",
                                                  "Showing the readings of this computer only.");
        }
    }
    return Local();
}

std::vector<HistoryEvent> HistoryStore::Events(const HistoryFilter& filter, int limit, int offset,
                                               QString* error, QString* notice) {
    QStringList where;
    QVariantList binds;
    const std::pair<const char*, const std::string*> fields[] = {
        {"original_number", &filter.originalNumber},
        {"serial_number", &filter.serialNumber},
        {"id_number", &filter.idNumber},
        {"bosch_number", &filter.boschNumber},
    };
    QSqlDatabase db = impl_->ReadDatabase(notice);
    // Letter case does not matter: SQLite's LIKE ignores it for Latin
    // letters, PostgreSQL's ILIKE for all (LOWER() would differ between the
    // two for Cyrillic and so find different rows).
    const QString like = db.driverName() == QLatin1String("QPSQL") ? QStringLiteral("ILIKE")
                                                                   : QStringLiteral("LIKE");
    for (const auto& [column, text] : fields) {
        if (text->empty()) continue;
        const QString match =
            QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(QLatin1String(column), like);
        const QString pattern = ContainsPattern(*text);
        // A substring cannot use the field's index, and scanning the events in
        // time order for a pump's twenty rows among a hundred thousand reads
        // them all. The distinct values of the field are few and its index
        // holds them: find the matching ones there first; when they are few
        // (a whole serial number typed), fetch their rows through the index.
        QSqlQuery probe(db);
        probe.setForwardOnly(true);
        probe.prepare(QStringLiteral("SELECT DISTINCT %1 FROM events WHERE %2 LIMIT %3")
                          .arg(QLatin1String(column), match)
                          .arg(kFewValues + 1));
        probe.addBindValue(pattern);
        QVariantList values;
        if (probe.exec()) {
            while (probe.next()) values << probe.value(0);
        }
        if (probe.isActive() && values.size() <= kFewValues) {
            if (values.isEmpty()) {
                where << QStringLiteral("1 = 0");
                continue;
            }
            QStringList marks;
            for (int i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
            where << QStringLiteral("%1 IN (%2)")
                         .arg(QLatin1String(column), marks.join(QLatin1Char(',')));
            binds += values;
        } else {
            where << match;
            binds << pattern;
        }
    }
    if (filter.from) {
        where << QStringLiteral("at_ms >= ?");
        binds << static_cast<qint64>(ToMs(*filter.from));
    }
    if (filter.to) {
        where << QStringLiteral("at_ms <= ?");
        binds << static_cast<qint64>(ToMs(*filter.to));
    }
    binds << limit << offset;
    return impl_->Select(db, where.join(QStringLiteral(" AND ")), binds,
                         QStringLiteral("ORDER BY at_ms DESC, id DESC LIMIT ? OFFSET ?"), error);
}

std::vector<HistoryEvent> HistoryStore::SessionEvents(const std::string& sessionKey,
                                                      QString* error) {
    QSqlDatabase db = impl_->ReadDatabase(nullptr);
    return impl_->Select(db, QStringLiteral("session_key = ?"),
                         {QString::fromStdString(sessionKey)}, QStringLiteral("ORDER BY at_ms, id"),
                         error);
}

std::vector<HistoryEvent> HistoryStore::PumpEvents(const std::string& serialNumber,
                                                   const std::string& boschNumber, QString* error) {
    QSqlDatabase db = impl_->ReadDatabase(nullptr);
    return impl_->Select(
        db,
        QStringLiteral("serial_number = ? AND bosch_number = ? AND kind IN ('faults', 'clear')"),
        {ToDb(serialNumber), ToDb(boschNumber)}, QStringLiteral("ORDER BY at_ms, id"), error);
}

}  // namespace vpdiag
