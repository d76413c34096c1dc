// Puts arbitrary rows into a history file made by the store itself and reads
// them back the way the History window and the reports do: the newest first,
// filtered, a session's events rebuilt into a reading and its report (text
// and JSON), a pump's answers compared, the list exported as CSV. Another
// program, an older or newer copy of this tool or a damaged disk may have
// written the rows; the readers must cope with any value of any type in any
// column. No sanitizer may report.
//
// Input: one row a line; its fields are separated by TAB, in the order of
// kInsert below, then the fault codes and counts of the row as
// "code:count,code:count". A field "\N" is NULL, a whole decimal number an
// integer, anything else text.
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faults/catalogue.h"
#include "history/history_csv.h"
#include "history/history_event.h"
#include "history/history_store.h"
#include "history/pump_compare.h"
#include "history/sql.h"
#include "reading/report.h"
#include "reading/report_files.h"

namespace {

namespace fs = std::filesystem;
using namespace vpdiag;

constexpr std::size_t kColumns = 11;
constexpr char kInsert[] =
    "INSERT INTO events (event_key, session_key, kind, at_ms, port, port_description, "
    "tool_version, original_number, serial_number, id_number, bosch_number) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

fs::path folder;
std::string emptyHistory;  // the bytes of a new history file, as the store makes it

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

sql::Value ValueOf(std::string_view field) {
    if (field == "\\N") return std::monostate{};
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (!field.empty() && ec == std::errc() && end == field.data() + field.size()) return number;
    return std::string(field);
}

std::string Describe(std::uint8_t code) { return FaultCatalogueText(code); }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

HistoryConfig ConfigFor(const fs::path& path) {
    HistoryConfig config;
    config.sqlitePath = path.string();
    config.busyTimeoutMs = 0;
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the system offers it: every write of the store is synced.
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "vpdiag-history-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) Fail("cannot make the fuzzer's folder");
    folder = name;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
    const fs::path made = folder / "new.sqlite";
    {
        std::string error;
        if (!HistoryStore::Open(ConfigFor(made), &error)) Fail("the store cannot make a history");
    }
    emptyHistory = ReadAll(made);
    if (emptyHistory.empty()) Fail("the store left no history file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path path = folder / "history.sqlite";
    std::error_code ec;
    fs::remove(path.string() + "-wal", ec);
    fs::remove(path.string() + "-shm", ec);
    Write(path, emptyHistory);

    // The rows, written past the store.
    {
        sql::Error error;
        auto db = sql::OpenSqlite(path.string(), 0, &error);
        if (!db) Fail("cannot open the fresh history file");
        const std::string_view input(reinterpret_cast<const char*>(data), size);
        db->Exec("BEGIN");
        for (std::string_view line : Split(input, '\n')) {
            std::vector<std::string_view> fields = Split(line, '\t');
            std::vector<sql::Value> binds;
            for (std::size_t i = 0; i < kColumns; ++i)
                binds.push_back(ValueOf(i < fields.size() ? fields[i] : std::string_view()));
            sql::Rows rows;
            if (!db->Exec(kInsert, binds) || !db->Exec("SELECT last_insert_rowid()", {}, &rows) ||
                rows.empty())
                continue;  // refused by the table's own constraints
            if (fields.size() <= kColumns) continue;
            for (std::string_view fault : Split(fields[kColumns], ',')) {
                const auto parts = Split(fault, ':');
                db->Exec("INSERT INTO event_faults (event_id, code, count) VALUES (?, ?, ?)",
                         {rows[0][0], ValueOf(parts[0]),
                          ValueOf(parts.size() > 1 ? parts[1] : std::string_view())});
            }
        }
        db->Exec("COMMIT");
    }

    std::string error;
    auto store = HistoryStore::Open(ConfigFor(path), &error);
    if (!store) return 0;  // a history it refuses, with a reason
    const std::vector<HistoryEvent> events = store->Events(HistoryFilter{}, 200, 0, &error);

    // The History window's list, and its filter by what the first row holds.
    std::set<std::string> sessions;
    std::set<std::pair<std::string, std::string>> pumps;
    for (const HistoryEvent& e : events) {
        (void)LocalTimeText(e.at);
        (void)UtcIsoText(e.at);
        sessions.insert(e.sessionKey);
        pumps.insert({e.serialNumber, e.boschNumber});
    }
    if (!events.empty()) {
        HistoryFilter filter;
        filter.serialNumber = events.front().serialNumber.substr(0, 3);
        filter.boschNumber = events.front().boschNumber.substr(0, 2);
        filter.from = events.back().at;
        filter.to = events.front().at;
        (void)store->Events(filter, 50, 1, &error);
    }

    // A reading's report.
    for (const std::string& key : sessions) {
        const std::vector<HistoryEvent> session = store->SessionEvents(key, &error);
        if (session.empty()) continue;
        const Reading reading = ReadingFromEvents(session, Describe);
        (void)RenderText(BuildReport(reading));
        (void)ReportJsonText(reading);
    }

    // A pump's answers side by side.
    for (const auto& [serial, bosch] : pumps) {
        const PumpComparison c = ComparePumpEvents(store->PumpEvents(serial, bosch, &error));
        for (const PumpColumn& column : c.columns) {
            if (column.counts.size() != c.codes.size() || column.changes.size() != c.codes.size())
                Fail("a pump's column does not hold one cell per code");
        }
    }

    // The export.
    const CsvRow row = [](const HistoryEvent& e) {
        return std::vector<std::string>{LocalTimeText(e.at), e.port,     e.originalNumber,
                                        e.serialNumber,      e.idNumber, e.boschNumber};
    };
    (void)WriteHistoryCsv(*store, HistoryFilter{},
                          {"Time", "Port", "Original", "Serial", "Id", "Bosch"}, row,
                          (folder / "history.csv").string());
    return 0;
}
