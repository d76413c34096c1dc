// The history on a real SQLite file and on a real PostgreSQL server: the same
// cases against both, then the failures each one can meet.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "history/history_store.h"
#include "history/pump_compare.h"

using namespace vpdiag;
using namespace std::chrono_literals;

namespace {

WallClock::time_point At(int minutes) {
    return WallClock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)) +
           std::chrono::minutes(minutes);
}

// What the unit may send: markup, quotes, a line break, Cyrillic, a zero byte.
const std::string kHostile = std::string("<b>A&B</b> \"q\" 'x',\n=1+2 Тест") + '\0' + "end";

HistoryEvent Event(EventKind kind, int minute, const std::string& serial,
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
std::map<std::string, std::string> PgState() {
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

void PgCluster(const char* command) {
    const int rc = QProcess::execute(
        QStringLiteral("bash"), {QStringLiteral(VPDIAG_PG_SCRIPT), QString::fromLatin1(command),
                                 QString::fromLocal8Bit(std::getenv("VPDIAG_PG_STATE"))});
    ASSERT_EQ(rc, 0) << command;
}

enum class Backend { Sqlite, Postgres };

class HistoryTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Backend::Postgres) {
            pg_ = PgState();
            // Without the server this suite fails: it never passes by skipping.
            ASSERT_FALSE(pg_.empty()) << "no PostgreSQL test cluster: set VPDIAG_PG_STATE "
                                         "(ctest starts one through the fixture)";
            QSqlDatabase db = Raw();
            for (const char* table : {"event_faults", "outbox", "events", "schema_version"}) {
                QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            }
        }
    }
    void TearDown() override {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QLatin1String("test-"))) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        }
    }

    HistoryServer Server() const {
        HistoryServer s;
        s.host = QString::fromStdString(pg_.at("PGHOST"));
        s.port = std::stoi(pg_.at("PGPORT"));
        s.database = QString::fromStdString(pg_.at("PGDATABASE"));
        s.user = QString::fromStdString(pg_.at("PGUSER"));
        return s;
    }
    // `bench` names this computer's own file: benches of one workshop each
    // have their own queue, copies of the tool on one computer share theirs.
    HistoryConfig Config(const QString& bench = QStringLiteral("history")) const {
        HistoryConfig config;
        config.sqlitePath = dir_.filePath(bench + QStringLiteral(".sqlite"));
        if (GetParam() == Backend::Postgres) config.server = Server();
        return config;
    }
    std::unique_ptr<HistoryStore> Open(const HistoryConfig& config) {
        QString error;
        auto store = HistoryStore::Open(config, &error);
        EXPECT_TRUE(store) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return store;
    }
    // A plain connection to the database that holds the history.
    QSqlDatabase Raw() {
        const QString name = QStringLiteral("test-raw");
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
        QSqlDatabase db;
        if (GetParam() == Backend::Postgres) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            const HistoryServer s = Server();
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(Config().sqlitePath);
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }
    long long Count(const QString& sql) {
        QSqlQuery q(Raw());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QTemporaryDir dir_;
    std::map<std::string, std::string> pg_;
};

TEST_P(HistoryTest, EventsComeBackNewestFirstWithTheUnitsTextsAsSent) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    HistoryEvent ident = Event(EventKind::Identification, 1, "SN-1");
    ident.originalNumber = kHostile;
    HistoryEvent faults = Event(EventKind::Faults, 2, "SN-1", {{0x50, 7}, {0x5A, 2}});
    faults.originalNumber = kHostile;
    HistoryEvent none = Event(EventKind::Faults, 3, "SN-2");
    HistoryEvent clear = Event(EventKind::Clear, 4, "SN-1");
    clear.originalNumber = kHostile;
    for (const auto* e : {&ident, &faults, &none, &clear}) {
        const RecordResult r = store->Record(*e);
        ASSERT_EQ(r.status, RecordResult::Stored) << r.message.toStdString();
    }

    QString error;
    const auto events = store->Events({}, 100, 0, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].eventKey, clear.eventKey);
    EXPECT_EQ(events[0].kind, EventKind::Clear);
    EXPECT_EQ(events[1].kind, EventKind::Faults);
    EXPECT_TRUE(events[1].faults.empty());  // answered: no faults
    EXPECT_EQ(events[2].faults, (std::vector<HistoryFaultCount>{{0x50, 7}, {0x5A, 2}}));
    EXPECT_EQ(events[2].originalNumber, kHostile);
    EXPECT_EQ(events[3].originalNumber, kHostile);
    EXPECT_EQ(events[3].at, At(1));
    EXPECT_EQ(events[3].port, "/dev/ttyUSB0");
    EXPECT_EQ(events[3].portDescription, "FTDI FT232R");
    EXPECT_EQ(events[3].serialNumber, "SN-1");

    // A session's events make the reading again, for a report.
    const auto session = store->SessionEvents("session-SN-1", &error);
    ASSERT_EQ(session.size(), 3u);
    const Reading reading = ReadingFromEvents(
        session, [](std::uint8_t code) { return std::string("about ") + std::to_string(code); });
    ASSERT_TRUE(reading.faults);
    ASSERT_EQ(reading.faults->size(), 2u);
    EXPECT_EQ((*reading.faults)[1].code, 0x5A);
    EXPECT_EQ((*reading.faults)[1].count, 2);
    EXPECT_EQ((*reading.faults)[1].description, "about 90");
    EXPECT_EQ(reading.clears, std::vector<WallClock::time_point>{At(4)});
    EXPECT_EQ(reading.originalNumber, kHostile);
    EXPECT_EQ(reading.started, At(1));
}

TEST_P(HistoryTest, FiltersByAnyIdentificationFieldAndByDate) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    HistoryEvent a = Event(EventKind::Identification, 10, "AB-100");
    HistoryEvent b = Event(EventKind::Identification, 20, "ab-200");
    b.boschNumber = "0 470 506 041 Насос";
    HistoryEvent c = Event(EventKind::Identification, 30, "X%_1");  // LIKE's own signs
    c.idNumber = "2222";
    for (const auto* e : {&a, &b, &c}) ASSERT_EQ(store->Record(*e).status, RecordResult::Stored);

    auto keys = [&](const HistoryFilter& f) {
        QString error;
        std::vector<std::string> out;
        for (const auto& e : store->Events(f, 100, 0, &error)) out.push_back(e.serialNumber);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return out;
    };
    struct Case {
        const char* name;
        HistoryFilter filter;
        std::vector<std::string> serials;
    };
    HistoryFilter bySerial, byCase, byPercent, byBosch, byCyrillic, byId, byOriginal, byDate, none;
    bySerial.serialNumber = "100";
    byCase.serialNumber = "AB-";
    byPercent.serialNumber = "%_";
    byBosch.boschNumber = "506";
    byCyrillic.boschNumber = "Насос";
    byId.idNumber = "222";
    byOriginal.originalNumber = "0281";
    byDate.from = At(15);
    byDate.to = At(25);
    none.serialNumber = "%";
    none.boschNumber = "nothing";
    const Case cases[] = {
        {"serial substring", bySerial, {"AB-100"}},
        {"letter case ignored", byCase, {"ab-200", "AB-100"}},
        {"% and _ literal", byPercent, {"X%_1"}},
        {"bosch", byBosch, {"ab-200"}},
        {"cyrillic", byCyrillic, {"ab-200"}},
        {"id", byId, {"X%_1"}},
        {"original", byOriginal, {"X%_1", "ab-200", "AB-100"}},
        {"date range", byDate, {"ab-200"}},
        {"all fields must match", none, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys(c.filter), c.serials) << c.name;

    QString error;
    const auto page = store->Events({}, 1, 1, &error);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].serialNumber, "ab-200");
}

TEST_P(HistoryTest, TheSameEventTwiceIsStoredOnce) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    const HistoryEvent e = Event(EventKind::Faults, 1, "SN", {{0x51, 1}});
    ASSERT_EQ(store->Record(e).status, RecordResult::Stored);
    ASSERT_EQ(store->Record(e).status, RecordResult::Stored);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM event_faults"), 1);
}

// What the unit held, as the reading keeps it: a code it sent twice once, with
// the later count, and codes the window has no button for. Before the reading
// kept one row per code, the second 0x56 broke (event, code)'s key and the
// whole fault answer stayed out of the history.
TEST_P(HistoryTest, HoldsOneRowPerCodeAndCodesWithoutAButton) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    Reading reading;
    reading.serialNumber = "SN-9";
    reading.finished = At(5);
    reading.faults =
        FaultRows({{0x56, 2}, {0x5A, 1}, {0x56, 7}, {0x60, 1}, {0xFF, 1}}, {0x56, 0x5A});
    const RecordResult r = store->Record(FaultsEvent(reading, "session-9"));
    ASSERT_EQ(r.status, RecordResult::Stored) << r.message.toStdString();

    QString error;
    const auto events = store->SessionEvents("session-9", &error);
    ASSERT_EQ(events.size(), 1u) << error.toStdString();
    EXPECT_EQ(events[0].faults,
              (std::vector<HistoryFaultCount>{{0x56, 7}, {0x5A, 1}, {0x60, 1}, {0xFF, 1}}));
    const Reading back =
        ReadingFromEvents(events, [](std::uint8_t code) { return "about " + FaultCodeText(code); });
    ASSERT_TRUE(back.faults);
    EXPECT_EQ(CodesWithoutButton(*back.faults), (std::vector<std::uint8_t>{0x60, 0xFF}));
    EXPECT_EQ(back.faults->back().description, "about 0xFF");
}

TEST_P(HistoryTest, MigratesAVersion1History) {
    {
        // Version 1 as an older vpdiag left it: the codes as text in the row.
        QSqlDatabase db = Raw();
        const QString id = GetParam() == Backend::Sqlite
                               ? QStringLiteral("INTEGER PRIMARY KEY")
                               : QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        QSqlQuery q(db);
        for (const QString& sql :
             {QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
              QStringLiteral("INSERT INTO schema_version VALUES (1)"),
              QStringLiteral("CREATE TABLE events (id %1, event_key TEXT NOT NULL UNIQUE, "
                             "session_key TEXT NOT NULL, kind TEXT NOT NULL, at_ms BIGINT NOT "
                             "NULL, port TEXT NOT NULL, original_number TEXT NOT NULL, "
                             "serial_number TEXT NOT NULL, id_number TEXT NOT NULL, bosch_number "
                             "TEXT NOT NULL, faults TEXT)")
                  .arg(id),
              QStringLiteral("CREATE INDEX events_at ON events (at_ms)"),
              QStringLiteral("INSERT INTO events (event_key, session_key, kind, at_ms, port, "
                             "original_number, serial_number, id_number, bosch_number, faults) "
                             "VALUES ('k1', 's1', 'ident', 1000, 'Com1', 'o', 'OLD-1', 'i', 'b', "
                             "NULL), ('k2', 's1', 'faults', 2000, 'Com1', 'o', 'OLD-1', 'i', 'b', "
                             "'50:7,5A:2'), ('k3', 's1', 'faults', 3000, 'Com1', 'o', 'OLD-1', "
                             "'i', 'b', '')")}) {
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
    }
    auto store = Open(Config());
    ASSERT_TRUE(store);
    EXPECT_EQ(Count("SELECT MAX(version) FROM schema_version"), HistoryStore::kSchemaVersion);
    QString error;
    HistoryFilter old;
    old.serialNumber = "OLD-1";
    auto events = store->Events(old, 10, 0, &error);
    ASSERT_EQ(events.size(), 3u) << error.toStdString();
    EXPECT_TRUE(events[0].faults.empty());
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x50, 7}, {0x5A, 2}}));
    EXPECT_EQ(events[1].port, "Com1");
    EXPECT_EQ(events[1].portDescription, "");
    // And the migrated history takes new readings.
    ASSERT_EQ(store->Record(Event(EventKind::Faults, 5, "OLD-1", {{0x53, 1}})).status,
              RecordResult::Stored);
    EXPECT_EQ(store->Events(old, 10, 0, &error).size(), 4u);
}

TEST_P(HistoryTest, RefusesASchemaNewerThanItKnowsAndWritesNothing) {
    {
        QSqlQuery q(Raw());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (99)")));
    }
    QString error;
    auto store = HistoryStore::Open(Config(), &error);
    EXPECT_FALSE(store);
    EXPECT_TRUE(error.contains(QLatin1String("newer version"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("99"))) << error.toStdString();
    EXPECT_FALSE(Raw().tables().contains(QStringLiteral("events")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM schema_version"), 1);
}

TEST_P(HistoryTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 150;
    std::atomic<int> failures{0};
    std::vector<std::string> errors(2);
    auto writer = [&](int bench) {
        QString error;
        // Two copies of the tool on one computer share the file; two benches
        // of a workshop share the server, each with its own file.
        const QString file = GetParam() == Backend::Sqlite ? QStringLiteral("history")
                                                           : QStringLiteral("bench%1").arg(bench);
        auto store = HistoryStore::Open(Config(file), &error);
        if (!store) {
            errors[bench] = error.toStdString();
            ++failures;
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            const RecordResult r = store->Record(
                Event(EventKind::Faults, i, "W" + std::to_string(bench), {{0x50, i}}));
            if (r.status != RecordResult::Stored) {
                errors[bench] = r.message.toStdString();
                ++failures;
            }
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 2 * kEach);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM event_faults"), 2 * kEach);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, HistoryTest, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, HistoryTest, ::testing::Values(Backend::Postgres));

// ---- SQLite's own failures ----

class SqliteFailureTest : public ::testing::Test {
  protected:
    HistoryConfig Config() const {
        HistoryConfig config;
        config.sqlitePath = dir_.filePath(QStringLiteral("data/history.sqlite"));
        config.busyTimeoutMs = 200;
        return config;
    }
    long long Rows() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "test-count");
        db.setDatabaseName(Config().sqlitePath);
        long long n = -1;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM events")) && q.next()) {
                n = q.value(0).toLongLong();
            }
        }
        db = {};
        QSqlDatabase::removeDatabase("test-count");
        return n;
    }
    QTemporaryDir dir_;
};

TEST_F(SqliteFailureTest, ALockedFileGivesAClearMessageAndTheEventStaysOut) {
    QString error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    {
        // Another program holds the write lock longer than the store waits.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "test-lock");
        other.setDatabaseName(Config().sqlitePath);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const RecordResult r = store->Record(Event(EventKind::Identification, 1, "L"));
        EXPECT_EQ(r.status, RecordResult::Failed);
        EXPECT_TRUE(r.message.contains(QLatin1String("locked"))) << r.message.toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase("test-lock");
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 2, "L")).status, RecordResult::Stored);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SqliteFailureTest, AFullDiskFailsTheWriteWholeAndKeepsWhatWasThere) {
    QString error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    ASSERT_EQ(store->Record(Event(EventKind::Faults, 1, "F", {{0x50, 1}})).status,
              RecordResult::Stored);

    // No file of this process may grow past what it holds now plus a little:
    // the kernel refuses the write (EFBIG), as a full disk refuses it.
    struct stat db {
    }, wal{};
    ASSERT_EQ(::stat(QFile::encodeName(Config().sqlitePath).constData(), &db), 0);
    ::stat(QFile::encodeName(Config().sqlitePath + "-wal").constData(), &wal);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(std::max(db.st_size, wal.st_size) + 16 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    HistoryEvent big = Event(EventKind::Faults, 2, "F", {{0x51, 1}, {0x52, 2}});
    big.idNumber.assign(512 * 1024, 'x');
    const RecordResult r = store->Record(big);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(r.status, RecordResult::Failed);
    EXPECT_TRUE(r.message.contains(QLatin1String("disk full"))) << r.message.toStdString();
    store.reset();
    EXPECT_EQ(Rows(), 1);
    store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    const auto events = store->Events({}, 10, 0, &error);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].faults, (std::vector<HistoryFaultCount>{{0x50, 1}}));
    EXPECT_EQ(store->Record(big).status, RecordResult::Stored);
}

// The events of a session go in together: a disk that fills up under the
// fault answer leaves no identification without it.
TEST_F(SqliteFailureTest, ASessionsEventsAreWrittenWholeOrNotAtAll) {
    QString error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "W")).status, RecordResult::Stored);

    struct stat db {
    }, wal{};
    ASSERT_EQ(::stat(QFile::encodeName(Config().sqlitePath).constData(), &db), 0);
    ::stat(QFile::encodeName(Config().sqlitePath + "-wal").constData(), &wal);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(std::max(db.st_size, wal.st_size) + 16 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const HistoryEvent ident = Event(EventKind::Identification, 2, "W2");
    HistoryEvent faults = Event(EventKind::Faults, 3, "W2", {{0x51, 1}});
    faults.idNumber.assign(512 * 1024, 'x');
    const RecordResult r = store->Record(std::vector<HistoryEvent>{ident, faults});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(r.status, RecordResult::Failed);
    store.reset();
    EXPECT_EQ(Rows(), 1);  // the identification before, and nothing of the session
}

// Makes `path` read-only for this process as it is: for root, whom file modes
// do not stop, a read-only bind mount; for anyone else, the modes.
class ReadOnly {
  public:
    explicit ReadOnly(const QString& path) : path_(QFile::encodeName(path)) {
        if (geteuid() == 0) {
            mounted_ =
                ::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, path_.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0;
            ok_ = mounted_;
        } else {
            ok_ = ::chmod(path_.constData(), 0555) == 0;
        }
    }
    ~ReadOnly() {
        if (mounted_) {
            ::umount(path_.constData());
        } else {
            ::chmod(path_.constData(), 0755);
        }
    }
    bool ok() const { return ok_; }

  private:
    QByteArray path_;
    bool mounted_ = false;
    bool ok_ = false;
};

TEST_F(SqliteFailureTest, AReadOnlyFolderGivesAClearMessage) {
    QString error;
    {
        // A history that exists, in a folder that became read-only.
        auto store = HistoryStore::Open(Config(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "R")).status,
                  RecordResult::Stored);
    }
    {
        ReadOnly guard(dir_.filePath(QStringLiteral("data")));
        ASSERT_TRUE(guard.ok());
        auto store = HistoryStore::Open(Config(), &error);
        if (store) {
            const RecordResult r = store->Record(Event(EventKind::Identification, 2, "R"));
            EXPECT_EQ(r.status, RecordResult::Failed);
            error = r.message;
        }
        EXPECT_TRUE(error.contains(Config().sqlitePath)) << error.toStdString();
    }
    EXPECT_EQ(Rows(), 1);

    // A folder that cannot be made at all.
    ReadOnly top(dir_.path());
    ASSERT_TRUE(top.ok());
    HistoryConfig config;
    config.sqlitePath = dir_.filePath(QStringLiteral("new/history.sqlite"));
    EXPECT_FALSE(HistoryStore::Open(config, &error));
    EXPECT_TRUE(error.contains(dir_.filePath(QStringLiteral("new")))) << error.toStdString();
}

// ---- the settings ----

TEST(HistorySettings, ThePasswordOnlyGoesIntoAFileForTheOwnerAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vpdiag.conf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    }
    QSettings settings(file, QSettings::IniFormat);
    HistoryServer server;
    server.host = QStringLiteral("db.workshop.lan");
    server.port = 5433;
    server.user = QStringLiteral("bench1");
    server.password = QStringLiteral("s3cret");
    SaveHistoryServer(settings, server);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file loosened by hand is tightened as soon as the password is read.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    QSettings again(file, QSettings::IniFormat);
    const HistoryConfig config = HistoryConfig::FromSettings(again);
    ASSERT_TRUE(config.server);
    EXPECT_EQ(config.server->host, server.host);
    EXPECT_EQ(config.server->port, 5433);
    EXPECT_EQ(config.server->password, server.password);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QSettings empty(dir.filePath(QStringLiteral("none.conf")), QSettings::IniFormat);
    EXPECT_FALSE(HistoryConfig::FromSettings(empty).server);
}

// ---- PostgreSQL's own failures ----

class PostgresTest : public HistoryTest {};

TEST_P(PostgresTest, AServerThatGoesAwayGetsEveryReadingOnceItAnswers) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "Q")).status, RecordResult::Stored);

    PgCluster("halt");
    const RecordResult queued = store->Record(Event(EventKind::Faults, 2, "Q", {{0x50, 3}}));
    EXPECT_EQ(queued.status, RecordResult::Queued);
    // Gone mid-session ("went away") or refusing connections ("cannot be
    // reached"): either way the message names the server and says where the
    // reading waits.
    EXPECT_TRUE(queued.message.contains(Server().host)) << queued.message.toStdString();
    EXPECT_TRUE(queued.message.contains(QLatin1String("kept on this computer")));
    EXPECT_EQ(store->QueuedCount(), 1);
    store.reset();

    // Started while the server is away: it opens, says so, and queues.
    QString notice;
    store = HistoryStore::Open(Config(), &notice);
    ASSERT_TRUE(store);
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_EQ(store->Record(Event(EventKind::Clear, 3, "Q")).status, RecordResult::Queued);
    EXPECT_EQ(store->QueuedCount(), 2);
    // Meanwhile the window shows this computer's history.
    QString error;
    EXPECT_EQ(store->Events({}, 10, 0, &error, &notice).size(), 3u);
    EXPECT_FALSE(notice.isEmpty());

    PgCluster("resume");
    EXPECT_TRUE(store->Flush().isEmpty());
    EXPECT_EQ(store->QueuedCount(), 0);
    EXPECT_TRUE(store->Flush().isEmpty());
    QSqlDatabase::database("test-raw", false).close();  // its old session died with the server
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events WHERE serial_number = 'Q'"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM event_faults"), 1);
    const auto events = store->Events({}, 10, 0, &error, &notice);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x50, 3}}));
}

TEST_P(PostgresTest, ThePasswordNeverShowsAndPgpassIsRead) {
    HistoryConfig config = Config();
    config.server->host = QStringLiteral("127.0.0.1");
    config.server->port = std::stoi(pg_.at("VPDIAG_PG_TCP_PORT"));
    const QString right = QString::fromStdString(pg_.at("VPDIAG_PG_PASSWORD"));

    config.server->password = QStringLiteral("wrong-Pa55word");
    QString error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store);  // opens on its local file and queues
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(config.server->password)) << error.toStdString();
    const RecordResult r = store->Record(Event(EventKind::Identification, 1, "P"));
    EXPECT_EQ(r.status, RecordResult::Queued);
    EXPECT_FALSE(r.message.contains(config.server->password));
    store.reset();

    config.server->password = right;
    store = Open(config);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Flush().isEmpty());  // the queued one goes now
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);
    store.reset();

    // No password in the settings: libpq takes it from the password file.
    const QString pgpass = dir_.filePath(QStringLiteral("pgpass"));
    {
        QFile f(pgpass);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                    .arg(config.server->port)
                    .arg(config.server->user, right)
                    .toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    config.server->password.clear();
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    store = Open(config);
    qunsetenv("PGPASSFILE");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 2, "P")).status, RecordResult::Stored);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 2);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresTest, ::testing::Values(Backend::Postgres));

// ---- one pump side by side ----

TEST(PumpCompare, FaultsComeGoAndComeBackAcrossAnswersAndClears) {
    std::vector<HistoryEvent> events = {
        Event(EventKind::Faults, 1, "P", {{0x50, 1}, {0x51, 4}}),
        Event(EventKind::Faults, 2, "P", {{0x51, 5}, {0x52, 1}}),  // 50 went, 51 stayed, 52 came
        Event(EventKind::Faults, 3, "P", {{0x50, 2}}),             // 50 back, 51 and 52 went
        Event(EventKind::Clear, 4, "P"),
        Event(EventKind::Faults, 5, "P", {{0x50, 1}}),  // after the clear: back again
        Event(EventKind::Faults, 6, "P", {}),           // repaired: 50 went
    };
    const PumpComparison c = ComparePumpEvents(events);
    ASSERT_EQ(c.codes, (std::vector<std::uint8_t>{0x50, 0x51, 0x52}));
    ASSERT_EQ(c.columns.size(), 5u);
    using F = FaultChange;
    const std::vector<std::vector<F>> expected = {
        {F::Came, F::Came, F::Absent},   {F::Went, F::Stayed, F::Came},
        {F::CameBack, F::Went, F::Went}, {F::CameBack, F::Absent, F::Absent},
        {F::Went, F::Absent, F::Absent},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.columns[i].changes, expected[i]) << "answer " << i;
    }
    EXPECT_EQ(c.columns[1].counts, (std::vector<int>{0, 5, 1}));
    EXPECT_TRUE(c.columns[3].clearedBefore);
    EXPECT_FALSE(c.columns[4].clearedBefore);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
