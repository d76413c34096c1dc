// The history against a real PostgreSQL server (the cluster that
// scripts/pg-test-cluster.sh starts as a CTest fixture): the shared cases,
// then the server's own failures.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "history_test.h"

namespace vpdiag::history_test {
namespace {

INSTANTIATE_TEST_SUITE_P(Postgres, HistoryTest, ::testing::Values(Backend::Postgres));

void PgCluster(const char* command) {
    const char* state = std::getenv("VPDIAG_PG_STATE");
    ASSERT_TRUE(state);
    const std::string line =
        std::string("bash '") + VPDIAG_PG_SCRIPT + "' " + command + " '" + state + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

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
    EXPECT_TRUE(Has(queued.message, Server().host)) << queued.message;
    EXPECT_TRUE(Has(queued.message, "kept on this computer")) << queued.message;
    EXPECT_EQ(store->QueuedCount(), 1);
    store.reset();

    // Started while the server is away: it opens, says so, and queues.
    std::string notice;
    store = HistoryStore::Open(Config(), &notice);
    ASSERT_TRUE(store);
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(store->Record(Event(EventKind::Clear, 3, "Q")).status, RecordResult::Queued);
    EXPECT_EQ(store->QueuedCount(), 2);
    // Meanwhile the window shows this computer's history.
    std::string error;
    notice.clear();
    EXPECT_EQ(store->Events({}, 10, 0, &error, &notice).size(), 3u);
    EXPECT_FALSE(notice.empty());

    PgCluster("resume");
    EXPECT_EQ(store->Flush(), "");
    EXPECT_EQ(store->QueuedCount(), 0);
    EXPECT_EQ(store->Flush(), "");
    CloseRaw();  // its old session died with the server
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events WHERE serial_number = 'Q'"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM event_faults"), 1);
    notice.clear();
    const auto events = store->Events({}, 10, 0, &error, &notice);
    ASSERT_EQ(events.size(), 3u) << error;
    EXPECT_EQ(notice, "");
    EXPECT_EQ(events[1].faults, (std::vector<HistoryFaultCount>{{0x50, 3}}));
}

TEST_P(PostgresTest, ThePasswordNeverShowsAndPgpassIsRead) {
    HistoryConfig config = Config();
    config.server->host = "127.0.0.1";
    config.server->port = std::stoi(pg_.at("VPDIAG_PG_TCP_PORT"));
    const std::string right = pg_.at("VPDIAG_PG_PASSWORD");

    config.server->password = "wrong-Pa55word";
    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store);  // opens on its local file and queues
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Has(error, config.server->password)) << error;
    const RecordResult r = store->Record(Event(EventKind::Identification, 1, "P"));
    EXPECT_EQ(r.status, RecordResult::Queued);
    EXPECT_FALSE(Has(r.message, config.server->password)) << r.message;
    store.reset();

    config.server->password = right;
    store = Open(config);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Flush(), "");  // the queued one goes now
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);
    store.reset();

    // No password in the settings: libpq takes it from the password file.
    const std::string pgpass = dir_.file("pgpass");
    std::ofstream(pgpass) << "127.0.0.1:" << config.server->port << ":*:" << config.server->user
                          << ":" << right << "\n";
    ASSERT_EQ(::chmod(pgpass.c_str(), 0600), 0);
    config.server->password.clear();
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    store = Open(config);
    ::unsetenv("PGPASSFILE");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 2, "P")).status, RecordResult::Stored);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 2);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresTest, ::testing::Values(Backend::Postgres));

}  // namespace
}  // namespace vpdiag::history_test
