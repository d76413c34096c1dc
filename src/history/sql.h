// One connection to a database that holds the history: SQLite's C API for
// this computer's file, libpq for a shared PostgreSQL server. The store
// speaks the same SQL to both, with '?' for each bound value; PostgreSQL's
// $1, $2 ... are made here. Private to src/history.
//
// Threads: a connection belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vpdiag::sql {

// A bound value or a value read: none (NULL), a number, a text (UTF-8).
using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// A value as a number (a text is read as one, as PostgreSQL sends them) or
// as a text; 0 and "" for none.
std::int64_t Int(const Value& v);
std::string Text(const Value& v);

struct Error {
    // SQLite's extended result code; for PostgreSQL 0 (the state is in `state`).
    int code = 0;
    std::string state;  // PostgreSQL's SQLSTATE
    std::string text;
};

enum class Dialect { Sqlite, Postgres };

class Connection {
  public:
    virtual ~Connection() = default;
    virtual Dialect Kind() const = 0;
    // Runs one statement; the rows it returns go to `rows` (when given).
    // False on failure: LastError() says why.
    virtual bool Exec(std::string_view sql, const std::vector<Value>& binds = {},
                      Rows* rows = nullptr) = 0;
    virtual const Error& LastError() const = 0;
    // Whether the connection still stands (a server may have gone away).
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Whether the table exists where the connection's queries find it.
    bool HasTable(const std::string& name);
};

// Opens (and creates) the SQLite file at `path` (UTF-8); waits up to
// `busyTimeoutMs` for another writer's lock at each statement. Null and
// `error` on failure.
std::unique_ptr<Connection> OpenSqlite(const std::string& path, int busyTimeoutMs, Error* error);

struct ServerAddress {
    std::string host;  // a name, an address, or a folder holding the server's socket
    int port = 5432;
    std::string database;
    std::string user;      // empty: libpq's default (the login name)
    std::string password;  // empty: libpq looks in ~/.pgpass (or PGPASSFILE)
    int connectTimeoutSeconds = 3;
};

// Connects to the server (UTF-8 texts); null and `error` when it cannot.
std::unique_ptr<Connection> OpenPostgres(const ServerAddress& address, Error* error);

// `sql` with each '?' outside quotes as $1, $2, ... (PostgreSQL's markers).
std::string NumberedMarkers(std::string_view sql);

}  // namespace vpdiag::sql
