// The history's schema and its forward migrations, the same for SQLite and
// PostgreSQL. Each version's step runs in one transaction with the version
// bump, so a database is always at one version, never between two.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace vpdiag {

enum class Dialect { Sqlite, Postgres };

// The version the database is at, 0 for a new one, -1 on error.
int SchemaVersion(QSqlDatabase& db, QString* error);

// Brings the database to the newest version this build knows. Refuses
// (false, nothing written) a database whose version is newer.
bool ApplyMigrations(QSqlDatabase& db, Dialect dialect, QString* error);

// Applies the steps up to `version` only: lets a test build an older history.
bool ApplyMigrationsUpTo(QSqlDatabase& db, Dialect dialect, int version, QString* error);

}  // namespace vpdiag
