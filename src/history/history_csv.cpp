/*
 * Builds the whole CSV text in memory, fetching events page by page, passing each through the
 * caller's row function and escaping its cells, and writes the file only at the end. A failed
 * query therefore returns its message before the path is touched.
 */
#include "history/history_csv.h"

#include "settings/settings.h"

namespace vpdiag {

std::string CsvField(const std::string& text) {
    std::string s = text;
    // A spreadsheet runs a cell that starts with one of these as a formula.
    if (!s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos)
        s.insert(s.begin(), '\'');
    if (s.find_first_of("\",\n\r") != std::string::npos) {
        std::string quoted = "\"";
        for (char c : s) {
            // A quote inside the field is doubled: a"b comes out as "a""b".
            if (c == '"') quoted += '"';
            quoted += c;
        }
        s = quoted + "\"";
    }
    return s;
}

std::string WriteHistoryCsv(HistoryStore& store, const HistoryFilter& filter,
                            const std::vector<std::string>& header, const CsvRow& row,
                            const std::string& path) {
    const auto line = [](const std::vector<std::string>& cells) {
        std::string out;
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + CsvField(cells[i]);
        return out + "\r\n";
    };
    std::string bytes = "\xEF\xBB\xBF" + line(header);
    constexpr int kPage = 1000;
    for (int offset = 0;; offset += kPage) {
        std::string error;
        const auto page = store.Events(filter, kPage, offset, &error);
        if (!error.empty()) return error;
        for (const HistoryEvent& e : page) bytes += line(row(e));
        // A page shorter than 1000 is the last; with exactly 2000 matches, a third, empty page
        // ends the loop.
        if (page.size() < static_cast<std::size_t>(kPage)) break;
    }
    std::string why;
    if (!WriteWholeFile(path, bytes, &why)) return why;
    return {};
}

}  // namespace vpdiag
