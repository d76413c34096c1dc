// The history of readings: every identification, fault answer and confirmed
// clear as a row with its time and port, in an SQLite file on this computer
// or, for a workshop with several benches, on a PostgreSQL server that they
// share. Qt Core and Qt Sql; no widgets.
//
// Threads: a store and everything it returns belong to the thread that opened
// it (Qt's database connections do). Call it from the UI thread or a worker,
// never from the link thread: the session hands over finished records.
//
// A pump is "the same pump" when its serial number and its Bosch number are
// the same: the Bosch number names the pump's type and the serial number the
// pump within it, while the original and id numbers may change when the unit
// is reprogrammed during a repair.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reading/reading.h"

class QSettings;

namespace vpdiag {

// A fault code and its count as the history keeps them (the dialogue's own
// ShownFault carries the unit's byte; here the count is a plain number).
// One row per code (FaultRows), any code the unit held, not only those with
// a button.
struct HistoryFaultCount {
    std::uint8_t code = 0;
    int count = 0;
    bool operator==(const HistoryFaultCount&) const = default;
};

enum class EventKind { Identification, Faults, Clear };

struct HistoryEvent {
    std::int64_t id = 0;     // the row's number once stored (per database)
    std::string eventKey;    // unique per event, so that a resend is harmless
    std::string sessionKey;  // shared by the events of one session's reading
    EventKind kind = EventKind::Identification;
    WallClock::time_point at;
    std::string port;
    std::string portDescription;
    std::string toolVersion;
    std::string originalNumber;
    std::string serialNumber;
    std::string idNumber;
    std::string boschNumber;
    std::vector<HistoryFaultCount> faults;  // Faults: the stored codes; empty: none
};

// A fresh key for an event or a session (a UUID).
std::string NewHistoryKey();

// The events of a reading, each carrying the reading's identification and port.
HistoryEvent IdentificationEvent(const Reading& reading, const std::string& sessionKey);
HistoryEvent FaultsEvent(const Reading& reading, const std::string& sessionKey);  // needs faults
HistoryEvent ClearEvent(const Reading& reading, const std::string& sessionKey,
                        WallClock::time_point at);

// Rebuilds a reading from the events of one session (any order): the
// identification and faults of the latest such events, every clear. The
// fault descriptions come from `describe`, the catalogue.
using DescribeFault = std::string (*)(std::uint8_t code);
Reading ReadingFromEvents(const std::vector<HistoryEvent>& events, DescribeFault describe);

struct HistoryServer {
    QString host;  // a name, an address, or a folder holding the server's socket
    int port = 5432;
    QString database = QStringLiteral("vpdiag");
    QString user;
    QString password;  // empty: libpq looks in ~/.pgpass (or PGPASSFILE)
};

struct HistoryConfig {
    QString sqlitePath;  // this computer's history, and the queue for the server
    std::optional<HistoryServer> server;
    int connectTimeoutSeconds = 3;
    int busyTimeoutMs = 5000;  // how long to wait for another copy's write lock

    // <XDG data folder>/history.sqlite (QStandardPaths::AppDataLocation).
    static QString DefaultSqlitePath();
    // The settings group "history": host, port, database, user, password. No
    // host: SQLite only. A password found in a settings file that others may
    // read is a fault of the file: its mode is tightened to the owner alone.
    static HistoryConfig FromSettings(QSettings& settings);
};

// Stores the server's settings; the password only into a file that no one
// but its owner can read (the file's mode is set to 0600).
void SaveHistoryServer(QSettings& settings, const HistoryServer& server);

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
    QString message;  // empty when Stored
};

class HistoryStore {
  public:
    // Opens the history, creating it or bringing its schema up to date. Refuses
    // a schema newer than this version knows. nullptr and `error` on failure.
    // A server that cannot be reached does not fail the opening: the store
    // queues, and `error` holds the notice.
    static std::unique_ptr<HistoryStore> Open(const HistoryConfig& config, QString* error);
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
    QString Flush();
    int QueuedCount() const;
    bool HasServer() const;
    bool ServerReachable() const;

    // Newest first. With a server, its shared history; if it cannot be reached,
    // this computer's, and `notice` says so.
    std::vector<HistoryEvent> Events(const HistoryFilter& filter, int limit, int offset,
                                     QString* error, QString* notice = nullptr);
    std::vector<HistoryEvent> SessionEvents(const std::string& sessionKey, QString* error);
    // The fault answers and clears of one pump, oldest first.
    std::vector<HistoryEvent> PumpEvents(const std::string& serialNumber,
                                         const std::string& boschNumber, QString* error);

    static constexpr int kSchemaVersion = 2;

  private:
    struct Impl;
    explicit HistoryStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vpdiag
