#include "history/history_store.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "history/history_store_impl.h"
#include "history/migrations.h"
#include "settings/ini.h"
#include "settings/settings.h"

namespace vpdiag {

// The messages are marked with their literals (context vpdiag::History), so
// that lupdate finds them and the front ends give them in the chosen language.

namespace {

// SQLite's primary code (the low byte of its extended one) for "busy".
constexpr int kSqliteBusy = 5;

// PostgreSQL refuses U+0000 in text, and a unit's identification may carry
// zero bytes where its block left them. Both databases store them as U+2400
// (a character the unit's code page cannot produce), so the texts read back
// exactly as the unit sent them, whichever database holds them. A byte that
// is no UTF-8 (PostgreSQL would refuse the whole event) is stored as U+FFFD.
constexpr char kZeroSymbol[] = "\xE2\x90\x80";  // U+2400

std::string ToDb(const std::string& text) {
    const std::string valid = ini::ValidUtf8(text);
    std::string s;
    s.reserve(valid.size());
    for (char c : valid) {
        if (c == '\0') {
            s += kZeroSymbol;
        } else {
            s += c;
        }
    }
    return s;
}
std::string FromDb(const sql::Value& value) {
    std::string s = sql::Text(value);
    for (std::size_t at = 0; (at = s.find(kZeroSymbol, at)) != std::string::npos; ++at)
        s.replace(at, 3, 1, '\0');
    return s;
}

std::int64_t ToMs(WallClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
// A row another program wrote may hold any number: the clock's nanoseconds
// reach some 292 years either side of 1970, and a time beyond is shown as
// the nearest the clock can hold.
WallClock::time_point FromMs(std::int64_t ms) {
    using std::chrono::milliseconds;
    constexpr std::int64_t kMin =
        std::chrono::duration_cast<milliseconds>(WallClock::duration::min()).count();
    constexpr std::int64_t kMax =
        std::chrono::duration_cast<milliseconds>(WallClock::duration::max()).count();
    return WallClock::time_point(milliseconds(std::clamp(ms, kMin, kMax)));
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
EventKind KindFromName(const std::string& name) {
    if (name == "faults") return EventKind::Faults;
    if (name == "clear") return EventKind::Clear;
    return EventKind::Identification;
}

// Up to this many distinct values of a filtered field are looked up through
// its index; more, and the rows are found by scanning in time order, where
// matches then come soon.
constexpr int kFewValues = 50;

const char kColumns[] =
    "id, event_key, session_key, kind, at_ms, port, port_description, tool_version, "
    "original_number, serial_number, id_number, bosch_number";

HistoryEvent EventFromRow(const sql::Row& r) {
    HistoryEvent e;
    e.id = sql::Int(r[0]);
    e.eventKey = sql::Text(r[1]);
    e.sessionKey = sql::Text(r[2]);
    e.kind = KindFromName(sql::Text(r[3]));
    e.at = FromMs(sql::Int(r[4]));
    e.port = FromDb(r[5]);
    e.portDescription = FromDb(r[6]);
    e.toolVersion = FromDb(r[7]);
    e.originalNumber = FromDb(r[8]);
    e.serialNumber = FromDb(r[9]);
    e.idNumber = FromDb(r[10]);
    e.boschNumber = FromDb(r[11]);
    return e;
}

// A LIKE pattern that finds `text` anywhere, its own % and _ taken literally.
std::string ContainsPattern(const std::string& text) {
    std::string out = "%";
    for (char c : ToDb(text)) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out + "%";
}

std::string Markers(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
    return out;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

}  // namespace

// ---- the store ----

std::string HistoryStore::Impl::Scrub(std::string text) const {
    if (config.server && !config.server->password.empty()) {
        const std::string& secret = config.server->password;
        for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += 8)
            text.replace(at, secret.size(), "********");
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string HistoryStore::Impl::ServerLabel() const {
    return config.server->host + ":" + std::to_string(config.server->port) + "/" +
           config.server->database;
}

bool HistoryStore::Impl::ConnectServer(std::string* error) {
    if (!server || !server->IsOpen()) {
        server.reset();
        serverReady = false;
        sql::ServerAddress address;
        address.host = config.server->host;
        address.port = config.server->port;
        address.database = config.server->database;
        address.user = config.server->user;
        address.password = config.server->password;
        address.connectTimeoutSeconds = std::max(1, config.connectTimeoutSeconds);
        sql::Error why;
        server = sql::OpenPostgres(address, &why);
        if (!server) {
            *error = Format(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History",
                                                     "The history server %1 cannot be reached: "
                                                     "%2")),
                            // A build without libpq says so in the user's language.
                            {ServerLabel(), Scrub(Tr(why.text.c_str()))});
            return false;
        }
    }
    if (!serverReady) {
        std::string why;
        if (!ApplyMigrations(*server, &why, config.translate)) {
            *error =
                Format(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History", "The history server %1: %2")),
                       {ServerLabel(), Scrub(why)});
            refused = server->IsOpen();
            server.reset();
            return false;
        }
        serverReady = true;
    }
    return true;
}

bool HistoryStore::Impl::TryServer(std::string* error) {
    if (serverGaveUp) {
        *error = gaveUpWhy;
        return false;
    }
    if (ConnectServer(error)) return true;
    serverGaveUp = true;
    gaveUpWhy = *error;
    return false;
}

std::string HistoryStore::Impl::GiveUp(std::string why) {
    // `why` is a copy: it may have come from the connection that goes here.
    server.reset();
    serverReady = false;
    serverGaveUp = true;
    gaveUpWhy =
        Format(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History", "The history server %1 went away: %2")),
               {ServerLabel(), Scrub(why)});
    return gaveUpWhy;
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const HistoryConfig& config, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    const std::string& path = config.sqlitePath;
    if (path.empty()) {
        *error = impl->Tr(VPDIAG_TRANSLATE_NOOP(
            "vpdiag::History", "No home folder is known for the history: set HOME."));
        return nullptr;
    }
    const std::string folder = FolderOf(path);
    if (!MakePrivateFolder(folder)) {
        *error = Format(impl->Tr(VPDIAG_TRANSLATE_NOOP(
                            "vpdiag::History", "Cannot create the folder %1 for the history.")),
                        {folder});
        return nullptr;
    }
    // SQLite gives its log files (-wal, -shm) the rights of the history
    // file; those an older version left behind are narrowed too.
    MakePrivateFile(path);
    for (const char* log : {"-wal", "-shm"}) {
        if (FileExists(path + log)) MakePrivateFile(path + log);
    }
    {
        sql::Error why;
        impl->local = sql::OpenSqlite(path, std::max(0, config.busyTimeoutMs), &why);
        const std::string cannotOpen = impl->Tr(
            VPDIAG_TRANSLATE_NOOP("vpdiag::History", "Cannot open the history file %1: %2"));
        if (!impl->local) {
            *error = Format(cannotOpen, {path, why.text});
            return nullptr;
        }
        sql::Connection& db = *impl->local;
        // WAL lets readers and one writer work at once; with the busy time-out
        // two copies of the tool on one computer both get their rows in.
        //
        // Two copies that open a new file at the same moment can both hold
        // its read lock and both want the write lock to switch it to WAL.
        // SQLite then answers one of them "busy" at once instead of waiting,
        // since waiting could never end: that one tries again, within the
        // busy time-out, once the other has switched.
        sql::Rows mode;
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(std::max(0, config.busyTimeoutMs));
        bool switched = db.Exec("PRAGMA journal_mode=WAL", {}, &mode);
        while (!switched && (db.LastError().code & 0xff) == kSqliteBusy &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            mode.clear();
            switched = db.Exec("PRAGMA journal_mode=WAL", {}, &mode);
        }
        if (!switched || mode.empty() || sql::Text(mode[0][0]) != "wal") {
            const std::string text =
                db.LastError().text.empty()
                    ? impl->Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History", "no write-ahead log"))
                    : db.LastError().text;
            *error = Format(cannotOpen, {path, text});
            return nullptr;
        }
        db.Exec("PRAGMA synchronous=NORMAL");
        // Copying the log back into the file (a checkpoint) takes longer than
        // a write should: it runs in Flush(), on the caller's timer, and here
        // only should the log grow past ~40 MB with no Flush() at all.
        db.Exec("PRAGMA wal_autocheckpoint=10000");
        db.Exec("PRAGMA foreign_keys=ON");
        std::string migrate;
        if (!ApplyMigrations(db, &migrate, config.translate)) {
            *error = Format(
                impl->Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History", "The history file %1: %2")),
                {path, migrate});
            return nullptr;
        }
    }
    if (config.server) {
        std::string why;
        if (!impl->TryServer(&why)) {
            // A refused schema is final; an unreachable server only delays.
            if (impl->refused) {
                *error = why;
                return nullptr;
            }
            *error = why + "\n" +
                     impl->Tr(VPDIAG_TRANSLATE_NOOP(
                         "vpdiag::History",
                         "Readings are kept on this computer until the server answers."));
        }
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(impl)));
}

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HistoryStore::~HistoryStore() = default;

bool HistoryStore::HasServer() const { return impl_->config.server.has_value(); }

bool HistoryStore::Impl::Insert(sql::Connection& db, const HistoryEvent& e, sql::Error* error) {
    // The key makes a second delivery of the same event a no-op.
    std::vector<sql::Value> binds = {e.eventKey, e.sessionKey, std::string(KindName(e.kind)),
                                     ToMs(e.at)};
    for (const std::string* text : {&e.port, &e.portDescription, &e.toolVersion, &e.originalNumber,
                                    &e.serialNumber, &e.idNumber, &e.boschNumber}) {
        binds.emplace_back(ToDb(*text));
    }
    sql::Rows returned;
    if (!db.Exec("INSERT INTO events (event_key, session_key, kind, at_ms, port, "
                 "port_description, tool_version, original_number, serial_number, id_number, "
                 "bosch_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (event_key) "
                 "DO NOTHING RETURNING id",
                 binds, &returned)) {
        *error = db.LastError();
        return false;
    }
    // The event's row, new or delivered before. Its id is looked up by its
    // key rather than taken from RETURNING alone: an inserted row whose
    // RETURNING row did not come back would otherwise keep its fault codes
    // out of the history while the write counted as done.
    std::int64_t id = returned.empty() ? -1 : sql::Int(returned[0][0]);
    if (id < 0) {
        sql::Rows found;
        if (!db.Exec("SELECT id FROM events WHERE event_key = ?", {e.eventKey}, &found) ||
            found.empty()) {
            *error = db.LastError();
            if (error->text.empty()) error->text = "the event's row is missing";
            return false;
        }
        id = sql::Int(found[0][0]);
    }
    for (const HistoryFaultCount& f : e.faults) {
        // A second delivery of the same event finds its codes there already.
        if (!db.Exec("INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?) ON "
                     "CONFLICT (event_id, code) DO NOTHING",
                     {id, std::int64_t{f.code}, std::int64_t{f.count}})) {
            *error = db.LastError();
            return false;
        }
    }
    return true;
}

namespace {
std::string WriteFailure(const HistoryTranslate& translate, const std::string& where,
                         const sql::Error& err) {
    // SQLite's primary code is the low byte of its extended one: 5 busy,
    // 6 locked, 8 read-only, 10 I/O (a write the kernel refused), 13 full.
    const int code = err.code & 0xff;
    const char* text = nullptr;
    if (code == 5 || code == 6) {
        text = VPDIAG_TRANSLATE_NOOP("vpdiag::History",
                                     "The history file %1 is locked by another program: %2");
    } else if (code == 10 || code == 13) {
        text = VPDIAG_TRANSLATE_NOOP(
            "vpdiag::History",
            "Cannot write to the history file %1 (disk full, or the file may not grow): %2");
    } else if (code == 8) {
        text = VPDIAG_TRANSLATE_NOOP("vpdiag::History", "The history file %1 is read-only: %2");
    } else {
        text = VPDIAG_TRANSLATE_NOOP("vpdiag::History", "Cannot write to the history file %1: %2");
    }
    return Format(TranslateHistory(translate, text), {where, err.text});
}
}  // namespace

RecordResult HistoryStore::Record(const HistoryEvent& event) {
    return Record(std::vector<HistoryEvent>{event});
}

RecordResult HistoryStore::Record(const std::vector<HistoryEvent>& events) {
    if (events.empty()) return {RecordResult::Stored, {}};
    sql::Connection& db = *impl_->local;
    const std::string& path = impl_->config.sqlitePath;
    // IMMEDIATE takes the write lock at once (waiting out the busy time-out),
    // so the transaction never has to give up half-way for another writer.
    if (!db.Exec("BEGIN IMMEDIATE"))
        return {RecordResult::Failed, WriteFailure(impl_->config.translate, path, db.LastError())};
    sql::Error err;
    bool ok = true;
    for (std::size_t i = 0; ok && i < events.size(); ++i) {
        HistoryEvent e = events[i];
        if (e.eventKey.empty()) e.eventKey = NewHistoryKey();
        if (e.sessionKey.empty()) e.sessionKey = e.eventKey;
        ok = impl_->Insert(db, e, &err);
        if (ok && HasServer()) {
            ok = db.Exec("INSERT INTO outbox (event_key) VALUES (?) ON CONFLICT DO NOTHING",
                         {e.eventKey});
            if (!ok) err = db.LastError();
        }
    }
    if (ok && !db.Exec("COMMIT")) {
        ok = false;
        err = db.LastError();
    }
    if (!ok) {
        db.Exec("ROLLBACK");
        return {RecordResult::Failed, WriteFailure(impl_->config.translate, path, err)};
    }
    if (!HasServer()) return {RecordResult::Stored, {}};
    const std::string notice = impl_->Deliver();
    if (notice.empty()) return {RecordResult::Stored, {}};
    return {RecordResult::Queued,
            notice + "\n" +
                impl_->Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History",
                                                "The reading is kept on this computer and goes "
                                                "to the server when it answers."))};
}

std::vector<HistoryEvent> HistoryStore::Impl::Select(sql::Connection& db, const std::string& where,
                                                     const std::vector<sql::Value>& binds,
                                                     const std::string& tail, std::string* error) {
    std::string statement = std::string("SELECT ") + kColumns + " FROM events";
    if (!where.empty()) statement += " WHERE " + where;
    if (!tail.empty()) statement += " " + tail;
    std::vector<HistoryEvent> events;
    sql::Rows rows;
    if (!db.Exec(statement, binds, &rows)) {
        *error = Scrub(db.LastError().text);
        return events;
    }
    events.reserve(rows.size());
    for (const sql::Row& row : rows) events.push_back(EventFromRow(row));
    AttachFaults(db, events, error);
    return events;
}

void HistoryStore::Impl::AttachFaults(sql::Connection& db, std::vector<HistoryEvent>& events,
                                      std::string* error) {
    std::map<std::int64_t, HistoryEvent*> byId;
    for (auto& e : events) {
        if (e.kind == EventKind::Faults) byId[e.id] = &e;
    }
    if (byId.empty()) return;
    std::vector<sql::Value> ids;
    for (const auto& [id, e] : byId) ids.emplace_back(id);
    sql::Rows rows;
    if (!db.Exec("SELECT event_id, code, count FROM event_faults WHERE event_id IN (" +
                     Markers(ids.size()) + ") ORDER BY event_id, code",
                 ids, &rows)) {
        *error = Scrub(db.LastError().text);
        return;
    }
    for (const sql::Row& row : rows) {
        auto it = byId.find(sql::Int(row[0]));
        if (it != byId.end()) {
            it->second->faults.push_back(
                {static_cast<std::uint8_t>(sql::Int(row[1])), static_cast<int>(sql::Int(row[2]))});
        }
    }
}

// The database that answers queries: the shared one when it answers.
sql::Connection& HistoryStore::Impl::ReadDatabase(std::string* notice) {
    if (config.server) {
        std::string why;
        if (TryServer(&why)) return *server;
        if (notice) {
            *notice = why + "\n" +
                      Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History",
                                               "Showing the readings of this computer only."));
        }
    }
    return *local;
}

std::vector<HistoryEvent> HistoryStore::Events(const HistoryFilter& filter, int limit, int offset,
                                               std::string* error, std::string* notice) {
    std::vector<std::string> where;
    std::vector<sql::Value> binds;
    const std::pair<const char*, const std::string*> fields[] = {
        {"original_number", &filter.originalNumber},
        {"serial_number", &filter.serialNumber},
        {"id_number", &filter.idNumber},
        {"bosch_number", &filter.boschNumber},
    };
    sql::Connection& db = impl_->ReadDatabase(notice);
    // Letter case does not matter: SQLite's LIKE ignores it for Latin
    // letters, PostgreSQL's ILIKE for all (LOWER() would differ between the
    // two for Cyrillic and so find different rows).
    const std::string like = db.Kind() == sql::Dialect::Postgres ? "ILIKE" : "LIKE";
    for (const auto& [column, text] : fields) {
        if (text->empty()) continue;
        const std::string match = std::string(column) + " " + like + " ? ESCAPE '\\'";
        const std::string pattern = ContainsPattern(*text);
        // A substring cannot use the field's index, and scanning the events in
        // time order for a pump's twenty rows among a hundred thousand reads
        // them all. The distinct values of the field are few and its index
        // holds them: find the matching ones there first; when they are few
        // (a whole serial number typed), fetch their rows through the index.
        sql::Rows values;
        const bool probed =
            db.Exec(std::string("SELECT DISTINCT ") + column + " FROM events WHERE " + match +
                        " LIMIT " + std::to_string(kFewValues + 1),
                    {pattern}, &values);
        if (probed && values.size() <= static_cast<std::size_t>(kFewValues)) {
            if (values.empty()) {
                where.push_back("1 = 0");
                continue;
            }
            where.push_back(std::string(column) + " IN (" + Markers(values.size()) + ")");
            for (sql::Row& v : values) binds.push_back(std::move(v[0]));
        } else {
            where.push_back(match);
            binds.emplace_back(pattern);
        }
    }
    if (filter.from) {
        where.push_back("at_ms >= ?");
        binds.emplace_back(ToMs(*filter.from));
    }
    if (filter.to) {
        where.push_back("at_ms <= ?");
        binds.emplace_back(ToMs(*filter.to));
    }
    binds.emplace_back(std::int64_t{limit});
    binds.emplace_back(std::int64_t{offset});
    return impl_->Select(db, Join(where, " AND "), binds,
                         "ORDER BY at_ms DESC, id DESC LIMIT ? OFFSET ?", error);
}

std::vector<HistoryEvent> HistoryStore::SessionEvents(const std::string& sessionKey,
                                                      std::string* error) {
    sql::Connection& db = impl_->ReadDatabase(nullptr);
    return impl_->Select(db, "session_key = ?", {sessionKey}, "ORDER BY at_ms, id", error);
}

std::vector<HistoryEvent> HistoryStore::PumpEvents(const std::string& serialNumber,
                                                   const std::string& boschNumber,
                                                   std::string* error) {
    sql::Connection& db = impl_->ReadDatabase(nullptr);
    return impl_->Select(db,
                         "serial_number = ? AND bosch_number = ? AND kind IN ('faults', 'clear')",
                         {ToDb(serialNumber), ToDb(boschNumber)}, "ORDER BY at_ms, id", error);
}

}  // namespace vpdiag
