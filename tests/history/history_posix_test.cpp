// The history's failures on Linux, each made for real: a file another
// program holds locked, a disk that refuses to grow (the file size limit), a
// read-only folder, a server that takes the connection and never answers; and
// the modes that keep the history the user's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "history_test.h"

namespace vpdiag::history_test {

const char* ThisSystem() { return "linux"; }

namespace {

class SqliteFailureTest : public ::testing::Test {
  protected:
    HistoryConfig Config() const {
        HistoryConfig config;
        config.sqlitePath = dir_.file("data/history.sqlite");
        config.busyTimeoutMs = 200;
        return config;
    }
    long long Rows() {
        sql::Error error;
        auto db = sql::OpenSqlite(Config().sqlitePath, 1000, &error);
        sql::Rows rows;
        if (!db || !db->Exec("SELECT COUNT(*) FROM events", {}, &rows) || rows.empty()) return -1;
        return sql::Int(rows[0][0]);
    }
    // No file of this process may grow past what the history holds now plus
    // a little: the kernel refuses the write (EFBIG), as a full disk does.
    class FileSizeLimit {
      public:
        explicit FileSizeLimit(const std::string& history) {
            struct stat db {
            }, wal{};
            ok_ = ::stat(history.c_str(), &db) == 0 && getrlimit(RLIMIT_FSIZE, &old_) == 0;
            ::stat((history + "-wal").c_str(), &wal);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit tight = old_;
            tight.rlim_cur = static_cast<rlim_t>(std::max(db.st_size, wal.st_size) + 16 * 1024);
            ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &tight) == 0;
        }
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &old_);
            std::signal(SIGXFSZ, previous_);
        }
        bool ok() const { return ok_; }

      private:
        rlimit old_{};
        void (*previous_)(int) = nullptr;
        bool ok_ = false;
    };
    testing_support::TempFolder dir_;
};

TEST_F(SqliteFailureTest, ALockedFileGivesAClearMessageAndTheEventStaysOut) {
    std::string error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error;
    {
        // Another program holds the write lock longer than the store waits.
        sql::Error why;
        auto other = sql::OpenSqlite(Config().sqlitePath, 0, &why);
        ASSERT_TRUE(other) << why.text;
        ASSERT_TRUE(other->Exec("BEGIN IMMEDIATE"));
        const RecordResult r = store->Record(Event(EventKind::Identification, 1, "L"));
        EXPECT_EQ(r.status, RecordResult::Failed);
        EXPECT_TRUE(Has(r.message, "locked")) << r.message;
        ASSERT_TRUE(other->Exec("ROLLBACK"));
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 2, "L")).status, RecordResult::Stored);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SqliteFailureTest, AFullDiskFailsTheWriteWholeAndKeepsWhatWasThere) {
    std::string error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Record(Event(EventKind::Faults, 1, "F", {{0x50, 1}})).status,
              RecordResult::Stored);
    HistoryEvent big = Event(EventKind::Faults, 2, "F", {{0x51, 1}, {0x52, 2}});
    big.idNumber.assign(512 * 1024, 'x');
    RecordResult r;
    {
        FileSizeLimit limit(Config().sqlitePath);
        ASSERT_TRUE(limit.ok());
        r = store->Record(big);
    }
    EXPECT_EQ(r.status, RecordResult::Failed);
    EXPECT_TRUE(Has(r.message, "disk full")) << r.message;
    store.reset();
    EXPECT_EQ(Rows(), 1);
    store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error;
    const auto events = store->Events({}, 10, 0, &error);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].faults, (std::vector<HistoryFaultCount>{{0x50, 1}}));
    EXPECT_EQ(store->Record(big).status, RecordResult::Stored);
}

// The events of a session go in together: a disk that fills up under the
// fault answer leaves no identification without it.
TEST_F(SqliteFailureTest, ASessionsEventsAreWrittenWholeOrNotAtAll) {
    std::string error;
    auto store = HistoryStore::Open(Config(), &error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "W")).status, RecordResult::Stored);
    const HistoryEvent ident = Event(EventKind::Identification, 2, "W2");
    HistoryEvent faults = Event(EventKind::Faults, 3, "W2", {{0x51, 1}});
    faults.idNumber.assign(512 * 1024, 'x');
    RecordResult r;
    {
        FileSizeLimit limit(Config().sqlitePath);
        ASSERT_TRUE(limit.ok());
        r = store->Record(std::vector<HistoryEvent>{ident, faults});
    }
    EXPECT_EQ(r.status, RecordResult::Failed);
    store.reset();
    EXPECT_EQ(Rows(), 1);  // the identification before, and nothing of the session
}

// Makes `path` read-only for this process as it is: for root, whom file modes
// do not stop, a read-only bind mount; for anyone else, the modes.
class ReadOnly {
  public:
    explicit ReadOnly(const std::string& path) : path_(path) {
        if (geteuid() == 0) {
            mounted_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                       ::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                               nullptr) == 0;
            ok_ = mounted_;
        } else {
            ok_ = ::chmod(path_.c_str(), 0555) == 0;
        }
    }
    ~ReadOnly() {
        if (mounted_) {
            ::umount(path_.c_str());
        } else {
            ::chmod(path_.c_str(), 0755);
        }
    }
    bool ok() const { return ok_; }

  private:
    std::string path_;
    bool mounted_ = false;
    bool ok_ = false;
};

TEST_F(SqliteFailureTest, AReadOnlyFolderGivesAClearMessage) {
    std::string error;
    {
        // A history that exists, in a folder that became read-only.
        auto store = HistoryStore::Open(Config(), &error);
        ASSERT_TRUE(store) << error;
        ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "R")).status,
                  RecordResult::Stored);
    }
    {
        ReadOnly guard(dir_.file("data"));
        ASSERT_TRUE(guard.ok());
        auto store = HistoryStore::Open(Config(), &error);
        if (store) {
            const RecordResult r = store->Record(Event(EventKind::Identification, 2, "R"));
            EXPECT_EQ(r.status, RecordResult::Failed);
            error = r.message;
        }
        EXPECT_TRUE(Has(error, Config().sqlitePath)) << error;
    }
    EXPECT_EQ(Rows(), 1);

    // A folder that cannot be made at all.
    ReadOnly top(dir_.path());
    ASSERT_TRUE(top.ok());
    HistoryConfig config;
    config.sqlitePath = dir_.file("new/history.sqlite");
    EXPECT_FALSE(HistoryStore::Open(config, &error));
    EXPECT_TRUE(Has(error, dir_.file("new"))) << error;
}

// ---- a server that never answers ----

// A TCP port that takes connections and never says a word: a history server
// hung, or a firewall that swallows the replies. Each connection the store
// makes is one attempt that waits out the whole connect time-out.
class SilentServer {
  public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ok_ = listener_ >= 0 &&
              ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listener_, 16) == 0 &&
              ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() {
        for (int fd : taken_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    bool ok() const { return ok_; }
    int Port() const { return port_; }
    // Connections made so far: the kernel completed each before the client
    // gave up on it, so all of them wait in the backlog by now.
    int Attempts() {
        for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) taken_.push_back(fd);
        return static_cast<int>(taken_.size());
    }

  private:
    int listener_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::vector<int> taken_;
};

// One attempt per session, then the queue at once: before, each event waited
// out the connect time-out again (about 3 s an event, on the window's UI
// thread).
TEST(SilentHistoryServer, IsTriedOncePerSessionThenTheQueueTakesTheEvents) {
    SilentServer server;
    ASSERT_TRUE(server.ok());
    testing_support::TempFolder dir;
    HistoryConfig config;
    config.sqlitePath = dir.file("history.sqlite");
    HistoryServer silent;
    silent.host = "127.0.0.1";
    silent.port = server.Port();
    silent.user = "nobody";
    config.server = silent;
    config.connectTimeoutSeconds = 1;

    std::string notice;
    auto store = HistoryStore::Open(config, &notice);
    ASSERT_TRUE(store) << notice;
    EXPECT_TRUE(Has(notice, "cannot be reached")) << notice;
    const int opened = server.Attempts();
    EXPECT_GE(opened, 1);

    for (int minute = 1; minute <= 3; ++minute) {
        const RecordResult r = store->Record(Event(EventKind::Faults, minute, "S", {{0x50, 1}}));
        EXPECT_EQ(r.status, RecordResult::Queued);
        EXPECT_TRUE(Has(r.message, "kept on this computer")) << r.message;
    }
    EXPECT_EQ(server.Attempts(), opened);
    EXPECT_EQ(store->QueuedCount(), 3);

    // The next dialogue tries the server once more, and only once.
    store->NewSession();
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 4, "S")).status, RecordResult::Queued);
    EXPECT_EQ(store->Record(Event(EventKind::Identification, 5, "S")).status, RecordResult::Queued);
    const int second = server.Attempts();
    EXPECT_GT(second, opened);
    EXPECT_LE(second, 2 * opened);
    EXPECT_EQ(store->QueuedCount(), 5);
}

// ---- private files ----

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The history is the workshop's: folders 0700, files 0600, whatever the umask,
// and an older history file that others could read is narrowed.
TEST(HistoryFiles, FoldersAndFilesAreTheOwnersAlone) {
    testing_support::TempFolder dir;
    const mode_t mask = ::umask(022);
    HistoryConfig config;
    config.sqlitePath = dir.file("new/deeper/history.sqlite");
    std::string error;
    auto store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Record(Event(EventKind::Identification, 1, "P")).status, RecordResult::Stored);
    EXPECT_EQ(Mode(dir.file("new")), 0700u);
    EXPECT_EQ(Mode(dir.file("new/deeper")), 0700u);
    EXPECT_EQ(Mode(config.sqlitePath), 0600u);
    EXPECT_EQ(Mode(config.sqlitePath + "-wal"), 0600u);
    store.reset();

    ASSERT_EQ(::chmod(config.sqlitePath.c_str(), 0644), 0);
    store = HistoryStore::Open(config, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Mode(config.sqlitePath), 0600u);
    ::umask(mask);
}

// The file the Qt versions kept, and without HOME the account's own home
// folder, never a folder all users share.
TEST(HistoryFiles, TheDefaultFileIsWhereItWasAndNeverShared) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string oldData = data ? data : "";
    ::setenv("HOME", "/home/mech", 1);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HistoryConfig::DefaultSqlitePath(),
              "/home/mech/.local/share/Zelvan software/vpdiag/history.sqlite");
    ::unsetenv("HOME");
    const std::string path = HistoryConfig::DefaultSqlitePath();
    ::setenv("HOME", home.c_str(), 1);
    if (data) ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw);
    EXPECT_EQ(path.rfind(std::string(pw->pw_dir) + "/", 0), 0u) << path;
    EXPECT_TRUE(Has(path, "/history.sqlite")) << path;
    EXPECT_NE(path.rfind("//", 0), 0u) << path;
}

}  // namespace
}  // namespace vpdiag::history_test
