// A build without libpq (Windows, for now): a history server is never
// reached; the store keeps the readings in this computer's queue.
#include "history/history_store.h"
#include "history/history_text.h"
#include "history/sql.h"

namespace vpdiag {
bool HistoryStore::CanReachServers() { return false; }
}  // namespace vpdiag

namespace vpdiag::sql {

std::unique_ptr<Connection> OpenPostgres(const ServerAddress&, Error* error) {
    error->text = VPDIAG_TRANSLATE_NOOP(
        "vpdiag::History", "this vpdiag was built without a PostgreSQL client (libpq)");
    return nullptr;
}

}  // namespace vpdiag::sql
