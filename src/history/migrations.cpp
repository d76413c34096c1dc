/*
 * Creates the history's tables and upgrades older ones step by step, in SQLite and PostgreSQL
 * alike. ApplyMigrationsUpTo opens a transaction that also takes a lock, reads the stored version,
 * runs the steps still due and records each one before committing. The steps share a connection,
 * an error text and a translator through Step. The lock must come before the version is read, or
 * two copies could both run the same step. Both databases can roll back table changes, so a
 * failure at any step leaves the old schema and its rows in place.
 */
#include "history/migrations.h"

#include <charconv>
#include <functional>
#include <vector>

#include "history/history_text.h"

namespace vpdiag {

namespace {

// What a migration step works with. It holds references and a bare pointer, so it must not outlive
// the call that built it.
struct Step {
    sql::Connection& db;
    std::string* error;
    const HistoryTranslate& translate;

    // On failure the database's text goes to `error`, so steps can chain calls with && and stop at
    // the first one that fails.
    bool Exec(const std::string& statement, const std::vector<sql::Value>& binds = {}) {
        if (db.Exec(statement, binds)) return true;
        *error = db.LastError().text;
        return false;
    }
    // SQLite numbers an INTEGER PRIMARY KEY column by itself, while PostgreSQL has to be told to;
    // inserts therefore leave `id` out in both.
    std::string IdColumn() const {
        return db.Kind() == sql::Dialect::Sqlite
                   ? "INTEGER PRIMARY KEY"
                   : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    }
};

// Version 1: one row per event, the fault codes as text "50:7,53:2".
bool ToVersion1(Step& s) {
    return s.Exec(
               "CREATE TABLE events ("
               " id " +
               s.IdColumn() +
               ","
               " event_key TEXT NOT NULL UNIQUE,"
               " session_key TEXT NOT NULL,"
               " kind TEXT NOT NULL,"
               " at_ms BIGINT NOT NULL,"
               " port TEXT NOT NULL,"
               " original_number TEXT NOT NULL,"
               " serial_number TEXT NOT NULL,"
               " id_number TEXT NOT NULL,"
               " bosch_number TEXT NOT NULL,"
               " faults TEXT)") &&
           s.Exec("CREATE INDEX events_at ON events (at_ms)");
}

// A number of version 1's fault text: hexadecimal code, decimal count.
bool ParseNumber(std::string text, int base, int& value) {
    // Blanks around the number are dropped; a text of nothing else is refused.
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return false;
    text = text.substr(first, last - first + 1);
    // std::from_chars accepts no leading plus sign, so it is removed first.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up: "50" in base 16 gives 80, but "7x" in base 10 stops at the x
    // and is refused.
    return ec == std::errc() && end == text.data() + text.size();
}

// Cuts `text` at each separator. With `skipEmpty`, "50:7," yields one part; without it, "50:"
// yields "50" and an empty part, which ParseNumber then refuses.
std::vector<std::string> Split(const std::string& text, char separator, bool skipEmpty) {
    std::vector<std::string> parts;
    std::string part;
    // The added separator closes the last part, which would otherwise be lost.
    for (char c : text + separator) {
        if (c != separator) {
            part += c;
            continue;
        }
        if (!part.empty() || !skipEmpty) parts.push_back(part);
        part.clear();
    }
    return parts;
}

// Version 2: the adapter's description and the tool's version on each row;
// the fault codes as rows of their own; an index per identification field;
// the queue of events that wait for the server.
bool ToVersion2(Step& s) {
    // Rows already present need a value for a NOT NULL column, hence the empty default.
    if (!s.Exec("ALTER TABLE events ADD COLUMN port_description TEXT NOT NULL DEFAULT ''") ||
        !s.Exec("ALTER TABLE events ADD COLUMN tool_version TEXT NOT NULL DEFAULT ''") ||
        !s.Exec("CREATE TABLE event_faults ("
                " event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,"
                " code INTEGER NOT NULL,"
                " count INTEGER NOT NULL,"
                " PRIMARY KEY (event_id, code))")) {
        return false;
    }
    // Move the codes out of the text column, row by row.
    sql::Rows rows;
    if (!s.db.Exec("SELECT id, faults FROM events WHERE faults IS NOT NULL AND faults <> ''", {},
                   &rows)) {
        *s.error = s.db.LastError().text;
        return false;
    }
    for (const sql::Row& row : rows) {
        const std::int64_t id = sql::Int(row[0]);
        const std::string text = sql::Text(row[1]);
        for (const std::string& item : Split(text, ',', true)) {
            const std::vector<std::string> parts = Split(item, ':', false);
            int code = 0, count = 0;
            if (parts.size() != 2 || !ParseNumber(parts[0], 16, code) ||
                !ParseNumber(parts[1], 10, count)) {
                *s.error = Format(
                    TranslateHistory(s.translate, VPDIAG_TRANSLATE_NOOP(
                                                      "vpdiag::History",
                                                      "row %1 holds the fault text \"%2\", which "
                                                      "cannot be read")),
                    {std::to_string(id), text});
                // One unreadable item stops the whole migration instead of dropping a fault code;
                // the rollback keeps the text column as it was.
                return false;
            }
            if (!s.Exec("INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?)",
                        {id, std::int64_t{code}, std::int64_t{count}})) {
                return false;
            }
        }
    }
    // The old column goes last, once its codes have been copied.
    return s.Exec("ALTER TABLE events DROP COLUMN faults") &&
           s.Exec("CREATE INDEX events_original ON events (original_number)") &&
           s.Exec("CREATE INDEX events_serial ON events (serial_number)") &&
           s.Exec("CREATE INDEX events_id ON events (id_number)") &&
           s.Exec("CREATE INDEX events_bosch ON events (bosch_number)") &&
           s.Exec("CREATE INDEX events_session ON events (session_key)") &&
           s.Exec("CREATE TABLE outbox (event_key TEXT PRIMARY KEY)");
}

// The step at index n leads from version n to n + 1. Append new steps and raise kSchemaVersion
// with them; a changed old step would not run again on a history already past it.
const std::vector<std::function<bool(Step&)>>& Steps() {
    static const std::vector<std::function<bool(Step&)>> steps{ToVersion1, ToVersion2};
    return steps;
}

bool Begin(sql::Connection& db, std::string* error) {
    if (db.Kind() == sql::Dialect::Sqlite) {
        // Take the write lock before reading the version: a second copy of the
        // tool opening the same file waits here and then finds it migrated.
        if (!db.Exec("BEGIN IMMEDIATE")) {
            *error = db.LastError().text;
            return false;
        }
        return true;
    }
    // The advisory lock belongs to the transaction, so COMMIT or ROLLBACK releases it.
    if (!db.Exec("BEGIN") ||
        // Benches starting together take turns (the number is arbitrary, ours).
        !db.Exec("SELECT pg_advisory_xact_lock(7261903)")) {
        *error = db.LastError().text;
        db.Exec("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace

// The schema's version: 0 when there is no version table yet, -1 with `error` set when it cannot
// be read.
int SchemaVersion(sql::Connection& db, std::string* error) {
    if (!db.HasTable("schema_version")) {
        // HasTable also returns false when its query fails; the error text tells the two cases
        // apart.
        if (!db.LastError().text.empty()) {
            *error = db.LastError().text;
            return -1;
        }
        return 0;
    }
    sql::Rows rows;
    if (!db.Exec("SELECT MAX(version) FROM schema_version", {}, &rows)) {
        *error = db.LastError().text;
        return -1;
    }
    // Each step adds a row of its own, so the highest number is the current version: rows 1 and 2
    // mean 2.
    return rows.empty() ? 0 : static_cast<int>(sql::Int(rows[0][0]));
}

bool ApplyMigrationsUpTo(sql::Connection& db, int target, std::string* error,
                         const HistoryTranslate& translate) {
    if (!Begin(db, error)) return false;
    Step step{db, error, translate};
    // Leaves `error` alone, so set it before calling this.
    auto fail = [&db]() {
        db.Exec("ROLLBACK");
        return false;
    };
    int version = SchemaVersion(db, error);
    if (version < 0) return fail();
    // Compared with the newest known schema, not with `target`: a history already beyond `target`
    // is left unchanged and counts as success.
    if (version > HistoryStore::kSchemaVersion) {
        *error = Format(
            TranslateHistory(translate,
                             VPDIAG_TRANSLATE_NOOP(
                                 "vpdiag::History",
                                 "the history was written by a newer version of vpdiag (schema "
                                 "%1, this version knows schema %2). Nothing was written to it; "
                                 "update vpdiag.")),
            {std::to_string(version), std::to_string(HistoryStore::kSchemaVersion)});
        return fail();
    }
    if (version == 0 && !step.Exec("CREATE TABLE schema_version (version INTEGER NOT NULL)")) {
        return fail();
    }
    const auto& steps = Steps();
    // A new history with target 2 runs both steps and records 1, then 2; one at version 1 runs
    // ToVersion2 alone; one at version 2 runs none.
    for (; version < target && version < static_cast<int>(steps.size()); ++version) {
        if (!steps[version](step)) {
            *error = Format(
                TranslateHistory(
                    translate, VPDIAG_TRANSLATE_NOOP("vpdiag::History",
                                                     "cannot bring the history to schema %1: %2")),
                {std::to_string(version + 1), *error});
            return fail();
        }
        if (!step.Exec("INSERT INTO schema_version (version) VALUES (?)",
                       {std::int64_t{version + 1}})) {
            return fail();
        }
    }
    // SQLite can refuse a COMMIT and leave the transaction open, so this failure is rolled back
    // too.
    if (!db.Exec("COMMIT")) {
        *error = db.LastError().text;
        return fail();
    }
    return true;
}

bool ApplyMigrations(sql::Connection& db, std::string* error, const HistoryTranslate& translate) {
    return ApplyMigrationsUpTo(db, HistoryStore::kSchemaVersion, error, translate);
}

}  // namespace vpdiag
