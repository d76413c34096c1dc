// The History window's table as CSV: every row that matches a filter, with
// the window's own words (the CSV writer itself is the history's, Qt-free).
#pragma once

#include <QString>

#include "app/history_model.h"
#include "history/history_store.h"

namespace vpdiag {

// Writes the header of `model` and every event that matches `filter` to
// `path` (UTF-8 with a byte order mark, CRLF lines); the file is replaced only
// once it is whole. Empty on success, else why it failed.
QString WriteHistoryCsv(HistoryStore& store, const HistoryModel& model, const HistoryFilter& filter,
                        const QString& path);

}  // namespace vpdiag
