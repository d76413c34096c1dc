// The history of readings: every identification, fault answer and confirmed
// clear as a row with its time and port, in an SQLite file on this computer
// or, for a workshop with several benches, on a PostgreSQL server that they
// share. SQLite's C API and libpq; no toolkit. Texts are UTF-8.
//
// Threads: a store and everything it returns belong to the thread that opened
// it. Call it from the UI thread or a worker, never from the link thread: the
// session hands over finished records.
//
// A pump is "the same pump" when its serial number and its Bosch number are
// the same: the Bosch number names the pump's type and the serial number the
// pump within it, while the original and id numbers may change when the unit
// is reprogrammed during a repair.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_event.h"
#include "reading/reading.h"

namespace vpdiag {

class Settings;

// The history's messages in the user's language: `source` (English) of the
// translation context `context` ("vpdiag::History"). Empty: as they stand.
using HistoryTranslate = std::function<std::string(const char* context, const char* source)>;

struct HistoryServer {
    std::string host;  // a name, an address, or a folder holding the server's socket
    int port = 5432;
    std::string database = "vpdiag";
    std::string user;
    std::string password;  // empty: libpq looks in ~/.pgpass (or PGPASSFILE)
};

struct HistoryConfig {
    std::string sqlitePath;  // this computer's history, and the queue for the server
    std::optional<HistoryServer> server;
    int connectTimeoutSeconds = 3;
    int busyTimeoutMs = 5000;  // how long to wait for another copy's write lock
    HistoryTranslate translate;

    // history.sqlite in the user's data folder (UserDataFolder: on Linux
    // ~/.local/share/Zelvan software/vpdiag, where the Qt versions kept it;
    // on Windows %LOCALAPPDATA%\vpdiag). Empty when no folder is known.
    static std::string DefaultSqlitePath();
    // The settings group "history": host, port, database, user, password. No
    // host: SQLite only. A password found in a settings file that others may
    // read is a fault of the file: it is narrowed to the owner alone.
    static HistoryConfig FromSettings(Settings& settings);
};

// Stores the server's settings; the password only into a file that no one
// but its owner can read (it is made so first). False when they could not be
// stored, or the file could not be made private (then no password is written).
bool SaveHistoryServer(Settings& settings, const HistoryServer& server);

// Substrings of the identification fields (empty: any) and a time range.
struct HistoryFilter {
    std::string originalNumber;
    std::string serialNumber;
    std::string idNumber;
    std::string boschNumber;
    std::optional<WallClock::time_point> from;
    std::optional<WallClock::time_point> to;
};

struct RecordResult {
    enum Status {
        Stored,  // in the history (on the server, when one is set)
        Queued,  // kept on this computer; goes to the server when it answers
        Failed,  // not written at all; `message` says why
    };
    Status status = Failed;
    std::string message;  // empty when Stored
};

class HistoryStore {
  public:
    // Opens the history, creating it or bringing its schema up to date. Refuses
    // a schema newer than this version knows. nullptr and `error` on failure.
    // A server that cannot be reached does not fail the opening: the store
    // queues, and `error` holds the notice.
    static std::unique_ptr<HistoryStore> Open(const HistoryConfig& config, std::string* error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Writes one event in one transaction: all of it or nothing. With a server
    // the event is queued on this computer first and then sent with everything
    // queued before it.
    RecordResult Record(const HistoryEvent& event);
    // Writes several events (a session's) in one transaction: a full disk
    // cannot keep the identification and lose the fault answer.
    RecordResult Record(const std::vector<HistoryEvent>& events);

    // Sends what waits in the queue, oldest first, and folds the SQLite log
    // back into its file. Call it on a timer (every minute or so): a server
    // that comes back gets everything, and writes stay short. Empty when
    // nothing waits any more.
    // Tries the server again even after a failure.
    std::string Flush();
    // A new dialogue: a server that failed in the last session is tried once
    // more at the next write. Until then (and without a Flush), writes go to
    // the queue at once instead of waiting out the connect time-out again.
    void NewSession();
    int QueuedCount() const;
    bool HasServer() const;

    // Newest first. With a server, its shared history; if it cannot be reached,
    // this computer's, and `notice` says so.
    std::vector<HistoryEvent> Events(const HistoryFilter& filter, int limit, int offset,
                                     std::string* error, std::string* notice = nullptr);
    std::vector<HistoryEvent> SessionEvents(const std::string& sessionKey, std::string* error);
    // The fault answers and clears of one pump, oldest first.
    std::vector<HistoryEvent> PumpEvents(const std::string& serialNumber,
                                         const std::string& boschNumber, std::string* error);

    static constexpr int kSchemaVersion = 2;
    // Whether this build can reach a PostgreSQL server (it has libpq).
    static bool CanReachServers();

  private:
    struct Impl;
    explicit HistoryStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vpdiag
