// The history on a real SQLite file and, on Linux, on a real PostgreSQL server
// (history_pg_test.cpp instantiates these cases for it): the same cases
// against both. Then what every system shares: one pump compared, the
// settings, the CSV export.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "history/history_csv.h"
#include "history/pump_compare.h"
#include "history/store_sink.h"
#include "history_test.h"
#include "settings/settings.h"

namespace vpdiag::history_test {
namespace {

// Checks the history store, the pump comparison, the writer thread, the settings and the CSV
// export on real files; the parameterized cases run on the backend that GetParam names. A case
// builds events, hands them to a store, then reads them back through the store's queries or counts
// rows through the fixture's own plain connection, which sees what reached the tables. Two read
// orders matter: Events gives the newest first, SessionEvents the oldest first. An event's key is
// its identity, so recording the same key again must add no row. The cases without a parameter
// open their own files in a temporary folder.
TEST_P(HistoryTest, EventsComeBackNewestFirstWithTheUnitsTextsAsSent) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    // Event derives the session key from the serial number, so these four events fall into two
    // sessions: three in session-SN-1 and the empty fault answer alone in session-SN-2.
    HistoryEvent ident = Event(EventKind::Identification, 1, "SN-1");
    ident.originalNumber = kHostile;
    HistoryEvent faults = Event(EventKind::Faults, 2, "SN-1", {{0x50, 7}, {0x5A, 2}});
    faults.originalNumber = kHostile;
    HistoryEvent none = Event(EventKind::Faults, 3, "SN-2");
    HistoryEvent clear = Event(EventKind::Clear, 4, "SN-1");
    clear.originalNumber = kHostile;
    // Recorded oldest first, one minute apart, so the newest-first list below has clear at 0, none
    // at 1, faults at 2 and ident at 3. The assert ends the case at the first refusal, before
    // those indexes are used.
    for (const auto* e : {&ident, &faults, &none, &clear}) {
        const RecordResult r = store->Record(*e);
        ASSERT_EQ(r.status, RecordResult::Stored) << r.message;
    }

    std::string error;
    const auto events = store->Events({}, 100, 0, &error);
    ASSERT_TRUE(error.empty()) << error;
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
    // The SN-2 answer of minute 3 lies between these events in time and still must not appear: the
    // session key selects, not the time.
    ASSERT_EQ(session.size(), 3u);
    // A stored fault carries a code and a count, so the description has to come from the function
    // passed in. 0x5A is 90 in decimal, hence "about 90" below.
    const Reading reading = ReadingFromEvents(
        session, [](std::uint8_t code) { return std::string("about ") + std::to_string(code); });
    ASSERT_TRUE(reading.faults);
    ASSERT_EQ(reading.faults->size(), 2u);
    EXPECT_EQ((*reading.faults)[1].code, 0x5A);
    EXPECT_EQ((*reading.faults)[1].count, 2);
    EXPECT_EQ((*reading.faults)[1].description, "about 90");
    // The clear turns into a time in the reading, minute 4, while the start is the time of the
    // session's earliest event, minute 1.
    EXPECT_EQ(reading.clears, std::vector<WallClock::time_point>{At(4)});
    EXPECT_EQ(reading.originalNumber, kHostile);
    EXPECT_EQ(reading.started, At(1));
}

// Records three pumps at minutes 10, 20 and 30, each differing in the fields the filters look at,
// then runs a table of filters over them. The expected serials stand newest first, so a filter
// that matches all three gives X%_1, ab-200, AB-100.
TEST_P(HistoryTest, FiltersByAnyIdentificationFieldAndByDate) {
    auto store = Open(Config());
    ASSERT_TRUE(store);
    HistoryEvent a = Event(EventKind::Identification, 10, "AB-100");
    HistoryEvent b = Event(EventKind::Identification, 20, "ab-200");
    b.boschNumber = "0 470 506 041 Насос";
    HistoryEvent c = Event(EventKind::Identification, 30, "X%_1");  // LIKE's own signs
    c.idNumber = "2222";
    for (const auto* e : {&a, &b, &c}) ASSERT_EQ(store->Record(*e).status, RecordResult::Stored);

    // Returns the serial numbers of the matching events in the store's order. An error text fails
    // the case here, so that an empty result of a broken query cannot pass for "nothing matches".
    auto keys = [&](const HistoryFilter& f) {
        std::string error;
        std::vector<std::string> out;
        for (const auto& e : store->Events(f, 100, 0, &error)) out.push_back(e.serialNumber);
        EXPECT_TRUE(error.empty()) << error;
        return out;
    };
    struct Case {
        const char* name;
        HistoryFilter filter;
        std::vector<std::string> serials;
    };
    // One filter per rule; a field left unset does not narrow the search, which is why the date
    // filter can match on time alone.
    HistoryFilter bySerial, byCase, byPercent, byBosch, byCyrillic, byId, byOriginal, byDate, none;
    bySerial.serialNumber = "100";
    byCase.serialNumber = "AB-";
    // Taken as a pattern, "%_" would mean "at least one character" and match all three pumps;
    // taken literally it is found in X%_1 only.
    byPercent.serialNumber = "%_";
    byBosch.boschNumber = "506";
    // Found only in the Bosch number of ab-200, so it proves that text outside ASCII can be
    // searched for as well.
    byCyrillic.boschNumber = "Насос";
    byId.idNumber = "222";
    byOriginal.originalNumber = "0281";
    // The range from minute 15 to 25 keeps the event of minute 20 and drops those of 10 and 30. No
    // event lies on a bound, so this case does not settle whether the bounds belong to the range.
    byDate.from = At(15);
    byDate.to = At(25);
    // The serial part alone would match X%_1, but no pump has the Bosch number, so the result is
    // empty only if the fields are joined with AND.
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

    std::string error;
    // The arguments after the filter are the limit and the offset. Of X%_1, ab-200, AB-100 this
    // skips one and takes one, which leaves ab-200.
    const auto page = store->Events({}, 1, 1, &error);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].serialNumber, "ab-200");
}

// Records one event object twice, so both calls carry the same event key. The second call must
// also report Stored: a caller that repeats a write after an unclear outcome gets success and no
// duplicate, neither of the event nor of its fault row.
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
    // The first list is what the unit sent, the second the codes that have a button. 0x56 comes
    // with 2 and then 7: it keeps its first place in the list and takes the later count, so five
    // sent entries become four rows.
    reading.faults =
        FaultRows({{0x56, 2}, {0x5A, 1}, {0x56, 7}, {0x60, 1}, {0xFF, 1}}, {0x56, 0x5A});
    const RecordResult r = store->Record(FaultsEvent(reading, "session-9"));
    ASSERT_EQ(r.status, RecordResult::Stored) << r.message;

    std::string error;
    const auto events = store->SessionEvents("session-9", &error);
    ASSERT_EQ(events.size(), 1u) << error;
    EXPECT_EQ(events[0].faults,
              (std::vector<HistoryFaultCount>{{0x56, 7}, {0x5A, 1}, {0x60, 1}, {0xFF, 1}}));
    const Reading back =
        ReadingFromEvents(events, [](std::uint8_t code) { return "about " + FaultCodeText(code); });
    ASSERT_TRUE(back.faults);
    // Which codes lack a button is not part of the stored event, which has codes and counts; it
    // must be found again from the reading made out of the history. 0x60 and 0xFF were not in the
    // button list above.
    EXPECT_EQ(CodesWithoutButton(*back.faults), (std::vector<std::uint8_t>{0x60, 0xFF}));
    EXPECT_EQ(back.faults->back().description, "about 0xFF");
}

// Builds the old tables by hand through the plain connection, then opens the store on the same
// database. The tables have to exist before Open, because opening is what brings the schema up to
// date.
TEST_P(HistoryTest, MigratesAVersion1History) {
    {
        // Version 1 as an older vpdiag left it: the codes as text in the row.
        sql::Connection& db = Raw();
        // The two databases spell a self-numbering key differently. The INSERT below names no id,
        // so the column must number its rows itself on both.
        const std::string id = GetParam() == Backend::Sqlite
                                   ? "INTEGER PRIMARY KEY"
                                   : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
        for (const std::string& statement :
             {std::string("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
              std::string("INSERT INTO schema_version VALUES (1)"),
              "CREATE TABLE events (id " + id +
                  ", event_key TEXT NOT NULL UNIQUE, session_key TEXT NOT NULL, kind TEXT NOT "
                  "NULL, at_ms BIGINT NOT NULL, port TEXT NOT NULL, original_number TEXT NOT "
                  "NULL, serial_number TEXT NOT NULL, id_number TEXT NOT NULL, bosch_number "
                  "TEXT NOT NULL, faults TEXT)",
              std::string("CREATE INDEX events_at ON events (at_ms)"),
              std::string("INSERT INTO events (event_key, session_key, kind, at_ms, port, "
                          "original_number, serial_number, id_number, bosch_number, faults) "
                          "VALUES ('k1', 's1', 'ident', 1000, 'Com1', 'o', 'OLD-1', 'i', 'b', "
                          "NULL), ('k2', 's1', 'faults', 2000, 'Com1', 'o', 'OLD-1', 'i', 'b', "
                          "'50:7,5A:2'), ('k3', 's1', 'faults', 3000, 'Com1', 'o', 'OLD-1', "
                          "'i', 'b', '')")}) {
            ASSERT_TRUE(db.Exec(statement)) << db.LastError().text;
        }
    }
    auto store = Open(Config());
    ASSERT_TRUE(store);
    // The highest version in the table must be the one this code writes, whatever the steps on the
    // way have left there.
    EXPECT_EQ(Count("SELECT MAX(version) FROM schema_version"), HistoryStore::kSchemaVersion);
    std::string error;
    HistoryFilter old;
    old.serialNumber = "OLD-1";
    auto events = store->Events(old, 10, 0, &error);
    ASSERT_EQ(events.size(), 3u) << error;
    // Newest first, k3 is at 0, k2 at 1 and k1 at 2. The text 50:7,5A:2 of k2 must be read as
    // hexadecimal codes with decimal counts, and become 0x50 seen 7 times and 0x5A seen 2 times.
    EXPECT_TRUE(events[0].faults.empty());
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x50, 7}, {0x5A, 2}}));
    EXPECT_EQ(events[1].port, "Com1");
    // The version 1 table has no column for the port's description, so migrated events have none
    // to show.
    EXPECT_EQ(events[1].portDescription, "");
    // And the migrated history takes new readings.
    ASSERT_EQ(store->Record(Event(EventKind::Faults, 5, "OLD-1", {{0x53, 1}})).status,
              RecordResult::Stored);
    // The three migrated events and the new one, found by the same serial number: old and new rows
    // answer one query.
    EXPECT_EQ(store->Events(old, 10, 0, &error).size(), 4u);
}

// A database of a later schema must be left as it is: an older tool that wrote to it could damage
// what it does not understand. The error has to name the version found, 99, so that the user can
// tell why the history does not open.
TEST_P(HistoryTest, RefusesASchemaNewerThanItKnowsAndWritesNothing) {
    {
        ASSERT_TRUE(Raw().Exec("CREATE TABLE schema_version (version INTEGER)"));
        ASSERT_TRUE(Raw().Exec("INSERT INTO schema_version VALUES (99)"));
    }
    std::string error;
    // Calls HistoryStore::Open itself, because the fixture's Open treats a missing store as a
    // failure of the test.
    auto store = HistoryStore::Open(Config(), &error);
    EXPECT_FALSE(store);
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
    EXPECT_NE(error.find("99"), std::string::npos) << error;
    // The table check and the unchanged row count together show that the refusal came before any
    // table was made or a version row added.
    EXPECT_FALSE(Raw().HasTable("events"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM schema_version"), 1);
}

// Two threads, each with its own store and so its own connection, record 150 events apiece at the
// same time. A writer that finds the database busy has to wait its turn and still report Stored;
// any other status counts as a failure.
TEST_P(HistoryTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 150;
    std::atomic<int> failures{0};
    // One slot per writer, so the threads write to different elements and need no lock. The test
    // reads them after both joins.
    std::vector<std::string> errors(2);
    auto writer = [&](int bench) {
        std::string error;
        // Two copies of the tool on one computer share the file; two benches
        // of a workshop share the server, each with its own file.
        const std::string file =
            GetParam() == Backend::Sqlite ? "history" : "bench" + std::to_string(bench);
        // Opened inside the thread, so that opening and preparing the schema are part of the race
        // too, not just the inserts.
        auto store = HistoryStore::Open(Config(file), &error);
        if (!store) {
            errors[bench] = error;
            ++failures;
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            const RecordResult r = store->Record(
                Event(EventKind::Faults, i, "W" + std::to_string(bench), {{0x50, i}}));
            if (r.status != RecordResult::Stored) {
                errors[bench] = r.message;
                ++failures;
            }
        }
    };
    std::thread first(writer, 0), second(writer, 1);
    // Both threads use this function's locals by reference, so they must have ended before the
    // counts are taken and before the function returns.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1];
    // 2 times 150 makes 300 events, and as each carries one fault there must be 300 fault rows as
    // well. Fewer fault rows than events would mean an event was stored without its faults.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 2 * kEach);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM event_faults"), 2 * kEach);
}

// For this parameter the fixture's SetUp does nothing, so these instances run without a server.
INSTANTIATE_TEST_SUITE_P(Sqlite, HistoryTest, ::testing::Values(Backend::Sqlite));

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
    // Six events, one of them a clear, leave five answers and so five columns. The assert also
    // guards the indexes used below.
    ASSERT_EQ(c.columns.size(), 5u);
    using F = FaultChange;
    // One row per answer, one entry per code in the order 0x50, 0x51, 0x52. In the fourth row 0x50
    // is CameBack although the answer before the clear had it too, since the clear ended it; 0x51
    // is Absent and not Went, because it had gone earlier. Went stands only in the first answer
    // without the code.
    const std::vector<std::vector<F>> expected = {
        {F::Came, F::Came, F::Absent},   {F::Went, F::Stayed, F::Came},
        {F::CameBack, F::Went, F::Went}, {F::CameBack, F::Absent, F::Absent},
        {F::Went, F::Absent, F::Absent},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.columns[i].changes, expected[i]) << "answer " << i;
    }
    // Counts line up with the codes: 0x50 is missing from the second answer and shows 0, 0x51 rose
    // from 4 to 5, 0x52 is new with 1.
    EXPECT_EQ(c.columns[1].counts, (std::vector<int>{0, 5, 1}));
    // Only the first answer after the clear carries the mark; the one after it does not inherit
    // it.
    EXPECT_TRUE(c.columns[3].clearedBefore);
    EXPECT_FALSE(c.columns[4].clearedBefore);
}

// ---- files from elsewhere ----

// Written by the Qt store of the versions before (tests/history/data): the
// unit's texts (a zero byte, markup, Cyrillic) read back as they were sent,
// and the file takes new readings.
TEST(HistoryFiles, AHistoryTheQtVersionsWroteOpensAsItWas) {
    testing_support::TempFolder dir;
    HistoryConfig config;
    config.sqlitePath = dir.file("history.sqlite");
    // Works on a copy, since opening the store and recording below change the file, and the sample
    // must stay the same for the next run.
    std::filesystem::copy_file(
        testing_support::TempFolder::Path("data/history-written-by-qt.sqlite"),
        testing_support::TempFolder::Path(config.sqlitePath));
    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    const auto events = store->SessionEvents("qt-session", &error);
    ASSERT_EQ(events.size(), 4u) << error;
    EXPECT_EQ(events[0].kind, EventKind::Identification);
    EXPECT_EQ(events[0].originalNumber, kHostile);
    EXPECT_EQ(events[0].serialNumber, "ТНВД №1");
    EXPECT_EQ(events[0].portDescription, "FTDI FT232R — USB");
    EXPECT_EQ(events[0].at, At(1));
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x50, 7}, {0x5A, 2}, {0xFF, 1}}));
    EXPECT_EQ(events[2].kind, EventKind::Clear);
    EXPECT_EQ(events[3].kind, EventKind::Faults);
    EXPECT_TRUE(events[3].faults.empty());
    HistoryFilter pump;
    pump.serialNumber = "№1";
    // The search text is the end of the stored serial number, so this also proves that the old
    // rows can be found by a part of a text outside ASCII.
    EXPECT_EQ(store->Events(pump, 10, 0, &error).size(), 4u);
    ASSERT_EQ(store->Record(Event(EventKind::Faults, 9, "ТНВД №1", {{0x53, 1}})).status,
              RecordResult::Stored);
    EXPECT_EQ(store->Events({}, 10, 0, &error).size(), 5u);
}

// This system's readings in a history file, the same bytes on Linux and on
// Windows (built by a rule, so that the other system can check them).
std::vector<HistoryEvent> ExchangeEvents(const std::string& system) {
    HistoryEvent ident = Event(EventKind::Identification, 1, "Обмен-" + system);
    ident.eventKey = "exchange-" + system + "-ident";
    ident.sessionKey = "exchange-" + system;
    ident.toolVersion = "exchange-" + system;
    ident.originalNumber = kHostile;
    // A copy, so both events share session, serial number and texts. The key must change, or the
    // store would take the second for the first and keep one row.
    HistoryEvent faults = ident;
    faults.eventKey = "exchange-" + system + "-faults";
    faults.kind = EventKind::Faults;
    faults.at = At(2);
    faults.faults = {{0x50, 7}, {0x5A, 12}};
    // The order counts: the test below takes index 0 for the identification and index 1 for the
    // faults.
    return {ident, faults};
}

// A history file moves from one system to the other and back: each opens
// what the other wrote, finds its readings exactly, and adds its own.
// VPDIAG_HISTORY_EXCHANGE names the file the two share (the Windows stage of
// the test command passes it to both); without it, a file of this run.
TEST(HistoryFiles, AFileFromTheOtherSystemOpensAndTakesReadings) {
    testing_support::TempFolder dir;
    const char* shared = std::getenv("VPDIAG_HISTORY_EXCHANGE");
    HistoryConfig config;
    // A variable that is set but empty counts as unset.
    config.sqlitePath = shared && *shared ? std::string(shared) : dir.file("exchange.sqlite");
    // The store closes at the end of each pass, so the second pass reads a file that has been
    // closed and opened again, and records the same keys a second time.
    for (int pass = 0; pass < 2; ++pass) {
        std::string error;
        auto store = HistoryStore::Open(config, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_EQ(store->Record(ExchangeEvents(ThisSystem())).status, RecordResult::Stored);
        std::set<std::string> systems;
        for (const HistoryEvent& e : store->Events({}, 1000, 0, &error)) {
            // Cuts the first 9 characters, so exchange-linux gives linux. The file may hold
            // exchange events only: substr throws for a session key shorter than that.
            const std::string system = e.sessionKey.substr(std::string("exchange-").size());
            systems.insert(system);
            const auto expected = ExchangeEvents(system);
            const HistoryEvent& want = e.kind == EventKind::Faults ? expected[1] : expected[0];
            EXPECT_EQ(e.eventKey, want.eventKey);
            EXPECT_EQ(e.originalNumber, want.originalNumber) << system;
            EXPECT_EQ(e.serialNumber, want.serialNumber) << system;
            EXPECT_EQ(e.at, want.at) << system;
            EXPECT_EQ(e.faults, want.faults) << system;
        }
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(systems.count(ThisSystem()));
        // The systems the caller says have written to the file before.
        if (const char* expect = std::getenv("VPDIAG_HISTORY_EXCHANGE_SYSTEMS")) {
            for (const std::string& system : {std::string("linux"), std::string("windows")}) {
                // Looks for the name anywhere in the text, so the caller may list the systems with
                // any separator.
                if (std::string(expect).find(system) != std::string::npos) {
                    EXPECT_TRUE(systems.count(system)) << "no readings of " << system;
                }
            }
        }
    }
}

// ---- the window's writer thread ----

// The worker writes on a thread of its own, in the order the events were
// given, reports each outcome there, and runs what was posted before it goes.
TEST(HistoryWorker, WritesInOrderOnItsThreadAndFinishesWhatWasPosted) {
    testing_support::TempFolder dir;
    HistoryConfig config;
    config.sqlitePath = dir.file("history.sqlite");
    // Declared before the worker and outside its block, so they outlive it: its thread still calls
    // the report function while the destructor waits.
    std::mutex mutex;
    std::vector<std::pair<HistoryWorker::Job, RecordResult::Status>> reports;
    std::set<std::thread::id> threads;
    {
        HistoryWorker worker(
            [&](HistoryWorker::Job job, const RecordResult& result) {
                std::lock_guard lock(mutex);
                reports.emplace_back(job, result.status);
                threads.insert(std::this_thread::get_id());
            },
            [&] { return config; });
        // Each pass posts a new session and one write. Twenty writes and the flush make the 21
        // reports expected below; NewSession itself reports nothing.
        for (int i = 0; i < 20; ++i) {
            worker.NewSession();
            worker.Write({Event(EventKind::Identification, i, "T" + std::to_string(i))});
        }
        worker.Flush();
    }  // the destructor waits for all of it
    ASSERT_EQ(reports.size(), 21u);
    // After the worker's destructor no other thread is left, so the reports can be read without
    // the lock.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(reports[i].first, HistoryWorker::Job::kWrite);
        EXPECT_EQ(reports[i].second, RecordResult::Stored);
    }
    EXPECT_EQ(reports.back().first, HistoryWorker::Job::kFlush);
    // One thread id for all reports, and not the test's own. The size is asserted first because
    // the next line reads the first element.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());

    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    const auto events = store->Events({}, 100, 0, &error);
    ASSERT_EQ(events.size(), 20u);
    EXPECT_EQ(events.front().serialNumber, "T19");
}

// A history that cannot be opened: every write says why, none throws.
TEST(HistoryWorker, AHistoryThatCannotBeOpenedFailsEachWriteWithTheReason) {
    testing_support::TempFolder dir;
    std::ofstream(testing_support::TempFolder::Path(dir.file("blocker"))) << "a file";
    HistoryConfig config;
    config.sqlitePath = dir.file("blocker/history.sqlite");  // a folder under a file
    // The sink writes on the calling thread, so the outcome can be read from Last as soon as Write
    // returns.
    StoreSink sink([&] { return config; });
    sink.Write({Event(EventKind::Identification, 1, "X")});
    ASSERT_TRUE(sink.Last());
    EXPECT_EQ(sink.Last()->status, RecordResult::Failed);
    EXPECT_NE(sink.Last()->message.find("blocker"), std::string::npos) << sink.Last()->message;
    EXPECT_EQ(sink.Store(), nullptr);
}

// ---- the settings ----

TEST(HistorySettings, ThePasswordOnlyGoesIntoAFileForTheOwnerAlone) {
    testing_support::TempFolder dir;
    const std::string file = dir.file("vpdiag.conf");
    {
        SettingsFile settings(file);
        // Written before any password is there, so the file starts out readable by others. The
        // assert below makes sure of that, or the check after saving would prove nothing.
        ASSERT_TRUE(settings.Set(keys::kLanguage, "ru"));  // a file others may read
    }
    ASSERT_FALSE(IsPrivateFile(file));
    SettingsFile settings(file);
    HistoryServer server;
    server.host = "db.workshop.lan";
    server.port = 5433;
    server.user = "bench1";
    server.password = "s3cret";
    ASSERT_TRUE(SaveHistoryServer(settings, server)) << settings.Error();
    EXPECT_TRUE(IsPrivateFile(file));

    const HistoryConfig config = HistoryConfig::FromSettings(settings);
    ASSERT_TRUE(config.server);
    EXPECT_EQ(config.server->host, server.host);
    EXPECT_EQ(config.server->port, 5433);
    // The test sets no database name, so this one is a default.
    EXPECT_EQ(config.server->database, "vpdiag");
    EXPECT_EQ(config.server->user, "bench1");
    EXPECT_EQ(config.server->password, server.password);
    // A new SettingsFile reads from the disk: the language must have survived the change of the
    // file's permissions.
    EXPECT_EQ(SettingsFile(file).Get(keys::kLanguage), "ru");

    // No password: none stays in the file.
    server.password.clear();
    ASSERT_TRUE(SaveHistoryServer(settings, server));
    EXPECT_FALSE(SettingsFile(file).Get(keys::kHistoryPassword));

    // Nothing has been saved to this file, so there is no server and the history stays in the
    // default local file.
    SettingsFile empty(dir.file("none.conf"));
    EXPECT_FALSE(HistoryConfig::FromSettings(empty).server);
    EXPECT_EQ(HistoryConfig::FromSettings(empty).sqlitePath, HistoryConfig::DefaultSqlitePath());
}

// ---- the CSV export ----

TEST(HistoryCsv, EveryFieldIsEscapedAsASpreadsheetNeeds) {
    // Two rules meet here. A text starting with =, +, - , @ or a tab gets an apostrophe, so that a
    // spreadsheet shows it instead of computing it; a comma, a quote or a line break puts the
    // field in quotes, with inner quotes doubled. The HYPERLINK case needs both: the apostrophe
    // goes first and lands inside the quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"0281 001", "0281 001"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"one\ntwo", "\"one\ntwo\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"<b>&amp;</b>", "<b>&amp;</b>"},
        {"Тест", "Тест"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(HistoryCsv, TheFileIsWholeOrTheOldOneStays) {
    testing_support::TempFolder dir;
    HistoryConfig config;
    config.sqlitePath = dir.file("history.sqlite");
    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    for (int i = 0; i < 1500; ++i)  // more than a page of the store's
        ASSERT_EQ(
            store->Record(Event(EventKind::Identification, i, "S" + std::to_string(i))).status,
            RecordResult::Stored);
    const CsvRow row = [](const HistoryEvent& e) {
        return std::vector<std::string>{e.serialNumber, e.originalNumber};
    };
    const std::string path = dir.file("out.csv");
    ASSERT_EQ(WriteHistoryCsv(*store, {}, {"Serial", "Original"}, row, path), "");
    // Binary, so that the line ends are compared as written and not translated on Windows.
    std::ifstream in(testing_support::TempFolder::Path(path), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind from position 0 tests for a prefix: the UTF-8 byte order mark, the header, then the
    // newest event, S1499 of minute 1499.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFSerial,Original\r\nS1499,0281 001 234\r\n", 0), 0u);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    // The header and 1500 rows, each ended by one CR LF. A page lost or read twice would change
    // this number.
    EXPECT_EQ(lines, 1501u);

    // A file that cannot be written: the reason, and the old file as it was.
    const std::string taken = dir.file("taken.csv");
    // Puts a folder with something in it where the file should go, so the finished export cannot
    // take its place.
    std::filesystem::create_directories(testing_support::TempFolder::Path(taken + "/inside"));
    EXPECT_NE(WriteHistoryCsv(*store, {}, {"Serial"}, row, taken), "");
    EXPECT_TRUE(std::filesystem::is_directory(testing_support::TempFolder::Path(taken)));
}

}  // namespace
}  // namespace vpdiag::history_test
