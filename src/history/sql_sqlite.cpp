// The history's file on this computer, through SQLite's C API.
#include <sqlite3.h>

#include <charconv>
#include <map>

#include "history/sql.h"

namespace vpdiag::sql {

// For a text, from_chars stops at the first character that does not fit: "42" gives 42 and "12abc"
// gives 12. A text that does not start with a number, or whose number is out of range, leaves n at
// 0.
std::int64_t Int(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::int64_t n = 0;
        std::from_chars(s->data(), s->data() + s->size(), n);
        return n;
    }
    return 0;
}

std::string Text(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    return {};
}

// Asks each database's own catalogue; to_regclass follows PostgreSQL's search path and gives NULL
// for an unknown name. A failed query also returns false, so a caller that must tell it from a
// missing table has to look at LastError().
bool Connection::HasTable(const std::string& name) {
    Rows rows;
    const char* sql = Kind() == Dialect::Sqlite
                          ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"
                          : "SELECT 1 WHERE to_regclass(?) IS NOT NULL";
    return Exec(sql, {name}, &rows) && !rows.empty();
}

namespace {

// Owns the SQLite handle and the prepared statements it keeps, found by their SQL text. Exec gets
// a statement from Prepare, binds the values, steps it to its end and copies the rows out. Both
// forms of Fail fill error_ and return false, so a caller can return them directly.
class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override { Close(); }

    Dialect Kind() const override { return Dialect::Sqlite; }
    const Error& LastError() const override { return error_; }
    bool IsOpen() const override { return db_ != nullptr; }

    void Close() override {
        // Statements go before the connection: sqlite3_close_v2 would otherwise keep the database
        // open until the last of them is finalized.
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        statements_.clear();
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    bool Exec(std::string_view sql, const std::vector<Value>& binds, Rows* rows) override {
        error_ = {};
        if (!db_) return Fail(SQLITE_MISUSE, "the history file is closed");
        bool kept = false;
        sqlite3_stmt* statement = Prepare(sql, kept);
        if (!statement) return Fail();
        // A kept statement is reset for the next call; any other goes.
        struct Reset {
            sqlite3_stmt* s;
            bool kept;
            ~Reset() {
                if (!kept) {
                    sqlite3_finalize(s);
                    return;
                }
                // A statement not reset can hold its read lock and cannot be bound again. Reset
                // leaves the old values bound, so they are cleared separately.
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{statement, kept};
        for (std::size_t i = 0; i < binds.size(); ++i) {
            // SQLite numbers its parameters from 1, so binds[0] goes to place 1.
            const int at = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&binds[i])) {
                rc = sqlite3_bind_int64(statement, at, *n);
            } else if (const auto* s = std::get_if<std::string>(&binds[i])) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not
                // depend on the caller's string.
                rc = sqlite3_bind_text64(statement, at, s->data(), s->size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            } else {
                rc = sqlite3_bind_null(statement, at);
            }
            if (rc != SQLITE_OK) return Fail();
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) return true;
            // Fail reads the error before `reset` is destroyed, as cleaning up the statement can
            // change the connection's error. Rows read up to here stay in `rows`.
            if (rc != SQLITE_ROW) return Fail();
            // Unwanted rows are still stepped over, as the statement has finished only at
            // SQLITE_DONE.
            if (!rows) continue;
            Row row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_NULL:
                        row.emplace_back();
                        break;
                    case SQLITE_INTEGER:
                        row.emplace_back(
                            static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
                        break;
                    default: {
                        // Other types, such as a real, are read as text too. The text is fetched
                        // before its size because the fetch may convert the value, and the size
                        // must be that of the converted text.
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                        const int size = sqlite3_column_bytes(statement, c);
                        row.emplace_back(
                            std::string(text ? text : "", static_cast<std::size_t>(size)));
                    }
                }
            }
            rows->push_back(std::move(row));
        }
    }

  private:
    // The store's statements are few and come again: they are kept (up to a
    // bound, as a long IN list makes a statement of its own).
    sqlite3_stmt* Prepare(std::string_view sql, bool& kept) {
        const std::string key(sql);
        // The match is on the exact text: the same query with other spacing is prepared anew.
        if (auto it = statements_.find(key); it != statements_.end()) {
            kept = true;
            return it->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &statement,
                               nullptr) != SQLITE_OK) {
            return nullptr;
        }
        // Tested before adding, so the map holds at most 64 statements. Later ones are finalized
        // by Exec after a single use, and kept ones stay until Close.
        kept = statements_.size() < 64;
        if (kept) statements_.emplace(key, statement);
        return statement;
    }

    bool Fail() { return Fail(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)); }
    bool Fail(int code, const std::string& text) {
        error_.code = code;
        error_.text = text;
        return false;
    }

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
    Error error_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, int busyTimeoutMs, Error* error) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the details and must be closed.
        // Without one, only the return code can be turned into a message.
        error->code = db ? sqlite3_extended_errcode(db) : rc;
        error->text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // With 0 there is no waiting: a locked database fails the statement at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, busyTimeoutMs > 0 ? busyTimeoutMs : 0);
    return std::make_unique<SqliteConnection>(db);
}

}  // namespace vpdiag::sql
