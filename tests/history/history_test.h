// What the history's tests share: events to write, the backend a case runs
// against (a real SQLite file, a real PostgreSQL server), a plain connection
// to count rows with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/sql.h"
#include "support/temp_folder.h"

namespace vpdiag::history_test {

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline WallClock::time_point At(int minutes) {
    return WallClock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)) +
           std::chrono::minutes(minutes);
}

// What the unit may send: markup, quotes, a line break, Cyrillic, a zero byte.
inline const std::string kHostile = std::string("<b>A&B</b> \"q\" 'x',\n=1+2 Тест") + '\0' + "end";

inline HistoryEvent Event(EventKind kind, int minute, const std::string& serial,
                          std::vector<HistoryFaultCount> faults = {}) {
    HistoryEvent e;
    e.eventKey = NewHistoryKey();
    e.sessionKey = "session-" + serial;
    e.kind = kind;
    e.at = At(minute);
    e.port = "/dev/ttyUSB0";
    e.portDescription = "FTDI FT232R";
    e.toolVersion = "1.0.0";
    e.originalNumber = "0281 001 234";
    e.serialNumber = serial;
    e.idNumber = "1037 353 311";
    e.boschNumber = "0 470 504 009";
    e.faults = std::move(faults);
    return e;
}

// The cluster that scripts/pg-test-cluster.sh started (a CTest fixture).
inline std::map<std::string, std::string> PgState() {
    std::map<std::string, std::string> values;
    const char* file = std::getenv("VPDIAG_PG_STATE");
    if (!file) return values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// "linux" or "windows": the system the tests run on (its seam file).
const char* ThisSystem();

enum class Backend { Sqlite, Postgres };

class HistoryTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            pg_ = PgState();
            // Without the server this suite fails: it never passes by skipping.
            ASSERT_FALSE(pg_.empty()) << "no PostgreSQL test cluster: set VPDIAG_PG_STATE "
                                         "(ctest starts one through the fixture)";
            sql::Connection& db = Raw();
            for (const char* table : {"event_faults", "outbox", "events", "schema_version"})
                db.Exec(std::string("DROP TABLE IF EXISTS ") + table);
        }
    }

    HistoryServer Server() const {
        HistoryServer s;
        s.host = pg_.at("PGHOST");
        s.port = std::stoi(pg_.at("PGPORT"));
        s.database = pg_.at("PGDATABASE");
        s.user = pg_.at("PGUSER");
        return s;
    }
    // `bench` names this computer's own file: benches of one workshop each
    // have their own queue, copies of the tool on one computer share theirs.
    HistoryConfig Config(const std::string& bench = "history") const {
        HistoryConfig config;
        config.sqlitePath = dir_.file(bench + ".sqlite");
        if (GetParam() == Backend::Postgres) config.server = Server();
        return config;
    }
    std::unique_ptr<HistoryStore> Open(const HistoryConfig& config) {
        std::string error;
        auto store = HistoryStore::Open(config, &error);
        EXPECT_TRUE(store) << error;
        EXPECT_TRUE(error.empty()) << error;
        return store;
    }
    // A plain connection to the database that holds the history.
    sql::Connection& Raw() {
        if (raw_ && raw_->IsOpen()) return *raw_;
        sql::Error error;
        if (GetParam() == Backend::Postgres) {
            const HistoryServer s = Server();
            raw_ = sql::OpenPostgres({s.host, s.port, s.database, s.user, {}, 3}, &error);
        } else {
            raw_ = sql::OpenSqlite(Config().sqlitePath, 5000, &error);
        }
        EXPECT_TRUE(raw_) << error.text;
        return *raw_;
    }
    void CloseRaw() { raw_.reset(); }
    long long Count(const std::string& statement) {
        sql::Rows rows;
        EXPECT_TRUE(Raw().Exec(statement, {}, &rows)) << Raw().LastError().text;
        return rows.empty() ? -1 : sql::Int(rows[0][0]);
    }

    testing_support::TempFolder dir_;
    std::map<std::string, std::string> pg_;
    std::unique_ptr<sql::Connection> raw_;
};

}  // namespace vpdiag::history_test
