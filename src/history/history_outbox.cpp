// The queue of events that wait for the history server, and their delivery.
#include "history/history_store_impl.h"

namespace vpdiag {

int HistoryStore::QueuedCount() const {
    sql::Rows rows;
    if (!impl_->local->Exec("SELECT COUNT(*) FROM outbox", {}, &rows) || rows.empty()) return -1;
    return static_cast<int>(sql::Int(rows[0][0]));
}

void HistoryStore::NewSession() { impl_->serverGaveUp = false; }

std::string HistoryStore::Flush() {
    // PASSIVE: never waits for a reader or another copy's writer.
    impl_->local->Exec("PRAGMA wal_checkpoint(PASSIVE)");
    if (!HasServer()) return {};
    impl_->serverGaveUp = false;
    return impl_->Deliver();
}

std::string HistoryStore::Impl::Deliver() {
    sql::Rows queued;
    if (!local->Exec("SELECT event_key FROM outbox ORDER BY rowid", {}, &queued)) {
        return Format(
            Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::History", "Cannot read the queue in %1: %2")),
            {config.sqlitePath, local->LastError().text});
    }
    if (queued.empty()) return {};
    std::string why;
    if (!TryServer(&why)) return why;
    for (const sql::Row& row : queued) {
        const std::string key = sql::Text(row[0]);
        std::string err;
        auto found = Select(*local, "event_key = ?", {key}, {}, &err);
        if (!err.empty()) return err;
        if (!found.empty()) {
            // One transaction per event: the server has it whole or not at all.
            if (!server->Exec("BEGIN")) return GiveUp(server->LastError().text);
            sql::Error sqlErr;
            if (!Insert(*server, found.front(), &sqlErr) || !server->Exec("COMMIT")) {
                const std::string text =
                    !sqlErr.text.empty() ? sqlErr.text : server->LastError().text;
                server->Exec("ROLLBACK");
                return GiveUp(text);
            }
        }
        // Delivered (or already there): off the queue. Should this step fail,
        // the next flush sends the event again and the server ignores it.
        local->Exec("DELETE FROM outbox WHERE event_key = ?", {key});
    }
    return {};
}

}  // namespace vpdiag
