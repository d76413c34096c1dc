// Speed of the history with many readings in an SQLite file: opening the
// History window (its first page), filtering by a serial number, and writing
// one reading. A program to run by hand, not a test: it prints figures.
//
//   history_bench [--readings 100000] [--writes 500] [--runs 20] [--file PATH]
//
// --file keeps the filled history at PATH for a look with sqlite3, and reuses
// it on the next run. Between writes, as the window's timer would, Flush()
// folds the log back into the file every 100 writes (not timed).
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/history_window.h"

using namespace vpdiag;

namespace {

// Fills an SQLite history with made-up readings, then times the window, its model and the store
// against it, and prints percentiles. A first store creates the schema and is gone before Fill
// writes rows over its own connection; a second store then serves both the reads and the writes.
// Each measured step appends its milliseconds to its own Figures, which sorts them only when
// printed. Serial ties the halves together: the filter finds rows because it builds the same text
// from a pump number as Fill did.
struct Figures {
    std::vector<double> ms;
    void Print(const char* what) {
        std::sort(ms.begin(), ms.end());
        auto at = [this](double q) {
            return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
        };
        std::printf("%-44s n=%-5zu p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", what, ms.size(),
                    at(0.5), at(0.99), ms.back());
    }
};

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The text depends on the pump number alone: pump 123 gives "1004551 0123". The step of 37 keeps
// the first part different for each pump, while the last four digits repeat after 10000 pumps.
std::string Serial(int pump) {
    char text[32];
    std::snprintf(text, sizeof text, "%07d %04d", 1000000 + pump * 37, pump % 10000);
    return text;
}

// Fills the history the fast way: one transaction, the schema the store made.
void Fill(const std::string& path, int readings, int pumps) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    const auto exec = [db](const char* statement) {
        if (sqlite3_exec(db, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::abort();
        }
    };
    // Without an open transaction SQLite would commit every insert on its own, which is far
    // slower.
    exec("BEGIN");
    sqlite3_stmt* ev = nullptr;
    sqlite3_stmt* fault = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO events (event_key, session_key, kind, at_ms, port, "
                       "port_description, tool_version, original_number, serial_number, "
                       "id_number, bosch_number) VALUES (?, ?, ?, ?, 'Com1', 'FTDI FT232R', "
                       "'1.0.0', ?, ?, ?, ?) RETURNING id",
                       -1, &ev, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?)", -1,
                       &fault, nullptr);
    const auto text = [](sqlite3_stmt* s, int at, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The callers pass temporaries and a
        // buffer that is overwritten before the statement runs, so a kept pointer would dangle.
        sqlite3_bind_text(s, at, value.c_str(), -1, SQLITE_TRANSIENT);
    };
    // The fixed seed gives the same pumps and faults on each fill with the same arguments, so
    // figures can be compared between runs.
    std::mt19937 random(1);
    const std::int64_t start = 1700000000000;
    char buffer[64];
    for (int i = 0; i < readings; ++i) {
        const int pump = static_cast<int>(random() % pumps);
        const int kind = i % 3;  // identification, fault answer, clear
        text(ev, 1, "k" + std::to_string(i));
        // Three readings in a row share a session: 3, 4 and 5 all get "s1", one of each kind.
        // Their pumps are drawn separately.
        text(ev, 2, "s" + std::to_string(i / 3));
        text(ev, 3, kind == 0 ? "ident" : kind == 1 ? "faults" : "clear");
        // Readings lie one minute apart. The cast comes before the multiplication because a 32-bit
        // int would overflow from reading 35792 on.
        sqlite3_bind_int64(ev, 4, start + std::int64_t(i) * 60000);
        std::snprintf(buffer, sizeof buffer, "0281 %03d", pump % 500);
        text(ev, 5, buffer);
        text(ev, 6, Serial(pump));
        text(ev, 7, "1037 " + std::to_string(pump % 300));
        std::snprintf(buffer, sizeof buffer, "0 470 50%d 00%d", pump % 7, pump % 10);
        text(ev, 8, buffer);
        // RETURNING makes a successful insert yield a row, so success here is SQLITE_ROW, not
        // SQLITE_DONE. The id has to be read before the reset ends that row.
        if (sqlite3_step(ev) != SQLITE_ROW) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::abort();
        }
        const std::int64_t id = sqlite3_column_int64(ev, 0);
        sqlite3_reset(ev);
        if (kind == 1) {
            // Steps of 1 to 6 keep the codes ascending, so no code comes twice in one reading. A
            // reading gets at least three (0x50, 0x56, 0x5C) and at most fifteen.
            for (int code = 0x50; code < 0x5F; code += 1 + static_cast<int>(random() % 6)) {
                sqlite3_bind_int64(fault, 1, id);
                sqlite3_bind_int(fault, 2, code);
                sqlite3_bind_int(fault, 3, 1 + static_cast<int>(random() % 20));
                sqlite3_step(fault);
                sqlite3_reset(fault);
            }
        }
    }
    // Both statements must be finalized before the close, since sqlite3_close refuses a connection
    // that still has some.
    sqlite3_finalize(ev);
    sqlite3_finalize(fault);
    exec("COMMIT");
    // Gathers the table and index statistics that SQLite's query planner uses to choose among
    // indexes.
    exec("ANALYZE");
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt reads this variable while QApplication is constructed, so it must be set first. A
    // platform chosen by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int readings = 100000, writes = 500, runs = 20;
    QString file;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--readings")) readings = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--writes")) writes = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--file")) file = QString::fromLocal8Bit(argv[i + 1]);
    }
    // About 20 readings per pump: 100000 readings give 5000 pumps. The lower bound of 1 keeps the
    // modulo in Fill from dividing by zero.
    const int pumps = std::max(1, readings / 20);
    QTemporaryDir dir;
    HistoryConfig config;
    config.sqlitePath =
        (file.isEmpty() ? dir.filePath(QStringLiteral("history.sqlite")) : file).toStdString();
    std::string error;
    {
        auto store = HistoryStore::Open(config, &error);  // makes the schema
        if (!store) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // A named file above 1 MiB counts as already filled. The pump count still comes from
    // --readings, so a larger value than at filling time can pick serial numbers the file does not
    // hold.
    const bool reuse = !file.isEmpty() && QFileInfo(file).size() > 1 << 20;
    QElapsedTimer fill;
    fill.start();
    if (!reuse) Fill(config.sqlitePath, readings, pumps);
    std::printf("history of %d readings (%d pumps) filled in %.1f s, %s\n", readings, pumps,
                fill.nsecsElapsed() / 1e9, config.sqlitePath.c_str());

    auto store = HistoryStore::Open(config, &error);
    if (!store) return 1;
    Figures open, model, filter, broad, write;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        HistoryWindow window(*store, nullptr);
        open.ms.push_back(Ms(t));
        // The history must hold at least a full page, or the run ends here.
        if (window.Model().rowCount() != HistoryModel::kPage) return 1;

        t.restart();
        window.Model().SetFilter({});
        model.ms.push_back(Ms(t));

        // A serial number a mechanic would type: a whole one, of a pump that
        // is in the history, different each run.
        const std::string serial = Serial((run * 7919) % pumps);
        // With signals blocked, setText emits no textChanged, so nothing connected to it filters
        // ahead of the timed call. The block also covers the one-digit text below.
        window.FilterEdit(HistoryModel::Serial).blockSignals(true);
        window.FilterEdit(HistoryModel::Serial).setText(QString::fromStdString(serial));
        // Restarted after the text is set, so only the filtering is timed.
        t.restart();
        window.ApplyFilter();
        filter.ms.push_back(Ms(t));
        if (window.Model().rowCount() == 0) return 1;

        // And one digit: matches nearly every pump.
        window.FilterEdit(HistoryModel::Serial).setText(QString::number(run % 10));
        t.restart();
        window.ApplyFilter();
        broad.ms.push_back(Ms(t));
    }
    for (int i = 0; i < writes; ++i) {
        HistoryEvent e;
        e.kind = i % 2 ? EventKind::Faults : EventKind::Identification;
        e.at = WallClock::now();
        e.port = "Com1";
        e.serialNumber = Serial(i % pumps);
        e.boschNumber = "0 470 504 009";
        if (e.kind == EventKind::Faults) e.faults = {{0x50, 3}, {0x53, 1}, {0x5A, 12}};
        // Runs before the timer starts, first at i = 99, so folding the log never counts as part
        // of a write.
        if (i % 100 == 99) store->Flush();
        QElapsedTimer t;
        t.start();
        const RecordResult r = store->Record(e);
        write.ms.push_back(Ms(t));
        if (r.status != RecordResult::Stored) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return 1;
        }
    }
    open.Print("open the History window (first page)");
    model.Print("reload the model's first page");
    filter.Print("filter by a serial number");
    broad.Print("filter by one digit of the serial number");
    write.Print("write one reading (SQLite)");
    return 0;
}
