// Speed of the history with many readings in an SQLite file: opening the
// History window (its first page), filtering by a serial number, and writing
// one reading. A program to run by hand, not a test: it prints figures.
//
//   history_bench [--readings 100000] [--writes 500] [--runs 20] [--file PATH]
//
// --file keeps the filled history at PATH for a look with sqlite3, and reuses
// it on the next run. Between writes, as the window's timer would, Flush()
// folds the log back into the file every 100 writes (not timed).
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/history_window.h"

using namespace vpdiag;

namespace {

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

std::string Serial(int pump) {
    char text[32];
    std::snprintf(text, sizeof text, "%07d %04d", 1000000 + pump * 37, pump % 10000);
    return text;
}

// Fills the history the fast way: one transaction, the schema the store made.
void Fill(const QString& path, int readings, int pumps) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
    db.setDatabaseName(path);
    if (!db.open()) std::abort();
    QSqlQuery q(db);
    q.exec(QStringLiteral("BEGIN"));
    QSqlQuery ev(db), fault(db);
    ev.prepare(QStringLiteral(
        "INSERT INTO events (event_key, session_key, kind, at_ms, port, port_description, "
        "tool_version, original_number, serial_number, id_number, bosch_number) VALUES "
        "(?, ?, ?, ?, 'Com1', 'FTDI FT232R', '1.0.0', ?, ?, ?, ?) RETURNING id"));
    fault.prepare(
        QStringLiteral("INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?)"));
    std::mt19937 random(1);
    const qint64 start = 1700000000000;
    for (int i = 0; i < readings; ++i) {
        const int pump = static_cast<int>(random() % pumps);
        const int kind = i % 3;  // identification, fault answer, clear
        ev.addBindValue(QStringLiteral("k%1").arg(i));
        ev.addBindValue(QStringLiteral("s%1").arg(i / 3));
        ev.addBindValue(QString::fromLatin1(kind == 0 ? "ident" : kind == 1 ? "faults" : "clear"));
        ev.addBindValue(start + qint64(i) * 60000);
        ev.addBindValue(QStringLiteral("0281 %1").arg(pump % 500, 3, 10, QLatin1Char('0')));
        ev.addBindValue(QString::fromStdString(Serial(pump)));
        ev.addBindValue(QStringLiteral("1037 %1").arg(pump % 300));
        ev.addBindValue(QStringLiteral("0 470 50%1 00%2").arg(pump % 7).arg(pump % 10));
        if (!ev.exec() || !ev.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(ev.lastError().text()));
            std::abort();
        }
        const qint64 id = ev.value(0).toLongLong();
        ev.finish();
        if (kind == 1) {
            for (int code = 0x50; code < 0x5F; code += 1 + static_cast<int>(random() % 6)) {
                fault.addBindValue(id);
                fault.addBindValue(code);
                fault.addBindValue(1 + static_cast<int>(random() % 20));
                fault.exec();
            }
        }
    }
    q.exec(QStringLiteral("COMMIT"));
    q.exec(QStringLiteral("ANALYZE"));
    q = QSqlQuery();
    ev = QSqlQuery();
    fault = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("fill");
}

}  // namespace

int main(int argc, char* argv[]) {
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
    const int pumps = std::max(1, readings / 20);
    QTemporaryDir dir;
    HistoryConfig config;
    config.sqlitePath = file.isEmpty() ? dir.filePath(QStringLiteral("history.sqlite")) : file;
    QString error;
    {
        auto store = HistoryStore::Open(config, &error);  // makes the schema
        if (!store) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const bool reuse = !file.isEmpty() && QFileInfo(file).size() > 1 << 20;
    QElapsedTimer fill;
    fill.start();
    if (!reuse) Fill(config.sqlitePath, readings, pumps);
    std::printf("history of %d readings (%d pumps) filled in %.1f s, %s\n", readings, pumps,
                fill.nsecsElapsed() / 1e9, qPrintable(config.sqlitePath));

    auto store = HistoryStore::Open(config, &error);
    if (!store) return 1;
    Figures open, model, filter, broad, write;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        HistoryWindow window(*store, nullptr);
        open.ms.push_back(Ms(t));
        if (window.Model().rowCount() != HistoryModel::kPage) return 1;

        t.restart();
        window.Model().SetFilter({});
        model.ms.push_back(Ms(t));

        // A serial number a mechanic would type: a whole one, of a pump that
        // is in the history, different each run.
        const std::string serial = Serial((run * 7919) % pumps);
        window.FilterEdit(HistoryModel::Serial).blockSignals(true);
        window.FilterEdit(HistoryModel::Serial).setText(QString::fromStdString(serial));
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
        if (i % 100 == 99) store->Flush();
        QElapsedTimer t;
        t.start();
        const RecordResult r = store->Record(e);
        write.ms.push_back(Ms(t));
        if (r.status != RecordResult::Stored) {
            std::fprintf(stderr, "%s\n", qPrintable(r.message));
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
