// A shared history server, through libpq.
#include <libpq-fe.h>

#include <string>

#include "history/history_store.h"
#include "history/sql.h"

namespace vpdiag {
bool HistoryStore::CanReachServers() { return true; }
}  // namespace vpdiag

namespace vpdiag::sql {

// Copies the text character by character and remembers which quote it is inside, so `a = ? AND b =
// '?' AND c = ?` becomes `a = $1 AND b = '?' AND c = $2`. A doubled quote inside a literal closes
// and at once reopens it, so the state is right again after the pair.
std::string NumberedMarkers(std::string_view sql) {
    std::string out;
    int n = 0;
    char quote = 0;
    for (const char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// libpq's messages end in a line break and may hold several lines.
std::string Trimmed(const char* text) {
    // Null is taken as an empty text, as a std::string must not be built from a null pointer.
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Owns the PGconn until Close or destruction. Exec copies rows and error texts out of the PGresult
// before freeing it, so nothing it hands back points into libpq's memory.
class PostgresConnection final : public Connection {
  public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() override { Close(); }

    Dialect Kind() const override { return Dialect::Postgres; }
    const Error& LastError() const override { return error_; }
    // PQstatus gives the state libpq last noted and sends nothing, so a server that went away
    // shows only after some traffic has failed.
    bool IsOpen() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    void Close() override {
        if (conn_) PQfinish(conn_);
        // Null makes a second Close, such as the destructor's, do nothing, and makes Exec fail
        // with "not connected".
        conn_ = nullptr;
    }

    bool Exec(std::string_view sql, const std::vector<Value>& binds, Rows* rows) override {
        error_ = {};
        if (!conn_) {
            error_.text = "not connected";
            return false;
        }
        // Every value goes as text; the server reads it as the column's type.
        std::vector<std::string> texts;
        // All texts are made before a pointer to one is taken: a growing vector can move its
        // strings and leave earlier c_str() results dangling.
        for (const Value& v : binds) texts.push_back(Text(v));
        std::vector<const char*> values;
        for (std::size_t i = 0; i < binds.size(); ++i) {
            // NULL must go as a null pointer, since Text gives "" for it and the server would
            // receive an empty text.
            const bool null = std::holds_alternative<std::monostate>(binds[i]);
            values.push_back(null ? nullptr : texts[i].c_str());
        }
        const std::string numbered = NumberedMarkers(sql);
        // With no parameter types given, the server infers them. The last 0 asks for results as
        // text, so a number arrives as a string that Int() can read.
        PGresult* result = PQexecParams(conn_, numbered.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        // COMMAND_OK is a statement that returns no rows, TUPLES_OK a query, even one that found
        // none.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error_.text = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
            if (error_.text.empty()) error_.text = Trimmed(PQerrorMessage(conn_));
            if (const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)
                error_.state = state;
            // Frees the message and state copied above; PQclear accepts a null result.
            PQclear(result);
            return false;
        }
        if (rows) {
            const int count = PQntuples(result);
            const int columns = PQnfields(result);
            for (int r = 0; r < count; ++r) {
                Row row;
                for (int c = 0; c < columns; ++c) {
                    // Tested first because PQgetvalue gives an empty string for NULL too, and the
                    // two would become one.
                    if (PQgetisnull(result, r, c)) {
                        row.emplace_back();
                    } else {
                        row.emplace_back(
                            std::string(PQgetvalue(result, r, c),
                                        static_cast<std::size_t>(PQgetlength(result, r, c))));
                    }
                }
                rows->push_back(std::move(row));
            }
        }
        PQclear(result);
        return true;
    }

  private:
    PGconn* conn_;
    Error error_;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const ServerAddress& address, Error* error) {
    const std::string port = std::to_string(address.port);
    // At least 1, since libpq takes a time-out of 0 as waiting without limit.
    const std::string timeout =
        std::to_string(address.connectTimeoutSeconds > 0 ? address.connectTimeoutSeconds : 1);
    // Keys and values are parallel lists, each ended by a null pointer. The values point into
    // `address`, `port` and `timeout`, which must outlive the connect call.
    std::vector<const char*> keys = {"host", "port", "dbname", "connect_timeout",
                                     "client_encoding"};
    std::vector<const char*> values = {address.host.c_str(), port.c_str(), address.database.c_str(),
                                       timeout.c_str(), "UTF8"};
    if (!address.user.empty()) {
        keys.push_back("user");
        values.push_back(address.user.c_str());
    }
    // No password: libpq finds it in ~/.pgpass (or PGPASSFILE) by itself.
    if (!address.password.empty()) {
        keys.push_back("password");
        values.push_back(address.password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The 0 turns off the expansion of dbname, so a database name is taken as it stands and not as
    // a connection string.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        error->text = Trimmed(conn ? PQerrorMessage(conn) : "out of memory");
        // libpq hands back an object even for a failed connection, and it has to be freed, after
        // its message is copied.
        if (conn) PQfinish(conn);
        return nullptr;
    }
    // The server's notices would go to standard error, in the middle of the
    // command line's output.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<PostgresConnection>(conn);
}

}  // namespace vpdiag::sql
