// The history's schema and its forward migrations, the same for SQLite and
// PostgreSQL. Each version's step runs in one transaction with the version
// bump, so a database is always at one version, never between two.
#pragma once

#include <string>

#include "history/history_store.h"
#include "history/sql.h"

namespace vpdiag {

// The version the database is at, 0 for a new one, -1 on error.
int SchemaVersion(sql::Connection& db, std::string* error);

// Brings the database to the newest version this build knows. Refuses
// (false, nothing written) a database whose version is newer.
bool ApplyMigrations(sql::Connection& db, std::string* error,
                     const HistoryTranslate& translate = {});

// Applies the steps up to `version` only: lets a test build an older history.
bool ApplyMigrationsUpTo(sql::Connection& db, int version, std::string* error,
                         const HistoryTranslate& translate = {});

}  // namespace vpdiag
