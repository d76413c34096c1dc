// The history's readings as CSV, for a spreadsheet: every event that matches
// a filter, with the cells a front end gives each (its own words, in its
// language). Standard C++: the Qt window and the Win32 window both use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace vpdiag {

// One CSV field: quoted where it holds a quote, a comma or a line break, and
// with a leading ' where a spreadsheet would take it for a formula.
std::string CsvField(const std::string& text);

// The cells of one event's row (UTF-8).
using CsvRow = std::function<std::vector<std::string>(const HistoryEvent& event)>;

// Writes `header` and the row of every event that matches `filter`, newest
// first, to `path`: UTF-8 with a byte order mark (spreadsheets then read
// Cyrillic right), CRLF lines. The file is replaced only once it is whole.
// Empty on success, else why it failed (the store's message or the system's).
std::string WriteHistoryCsv(HistoryStore& store, const HistoryFilter& filter,
                            const std::vector<std::string>& header, const CsvRow& row,
                            const std::string& path);

}  // namespace vpdiag
