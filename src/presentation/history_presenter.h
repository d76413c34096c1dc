// The History window's decisions, without a toolkit: the readings newest
// first, a page at a time; the words of its columns, cells and buttons in
// the window's language; one pump's fault answers side by side; the list as
// CSV. A window shows the rows and tables it gives and forwards the buttons.
//
// Threads: the UI thread's, with the store the UI thread reads (the history's
// writes go on their own thread and the window lists them when reloaded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/pump_compare.h"
#include "i18n/texts.h"
#include "presentation/readings_presenter.h"

namespace vpdiag::presentation {

// Local time, "2026-03-01 14:05:09".
std::string HistoryTimeText(WallClock::time_point t);

class HistoryPresenter {
  public:
    enum Column { kTime, kEvent, kPort, kOriginal, kSerial, kId, kBosch, kFaults, kColumnCount };
    // The rows fetched at a time.
    static constexpr int kPage = 200;

    // One pump's answers side by side: a row per fault code, a column per
    // fault answer, oldest first.
    struct PumpTable {
        std::string title;
        std::vector<std::string> columns;             // the answers' times
        std::vector<std::string> rows;                // the codes
        std::vector<std::vector<std::string>> cells;  // [row][column]
        std::vector<std::vector<FaultChange>> changes;
    };

    HistoryPresenter(HistoryStore& store, UiLanguage language);

    void SetLanguage(UiLanguage language) { language_ = language; }
    UiLanguage Language() const { return language_; }

    // The window's own words.
    std::string Title() const;
    std::string Header(int column) const;
    std::string CompareText() const;
    std::string ExportText() const;
    std::string MoreText() const;
    std::string CloseText() const;

    // The first page again (the newest readings); the status tells of a
    // problem or a notice.
    void Reload();
    // The next page after the rows held; false when there was none.
    bool LoadMore();
    bool HasMore() const { return more_; }
    int RowCount() const { return static_cast<int>(events_.size()); }
    const HistoryEvent& EventAt(int row) const { return events_.at(row); }
    // The text a cell shows; also what goes into the CSV.
    std::string CellText(const HistoryEvent& event, int column) const;

    // The pump of the reading in `row`, its answers compared; nullopt when no
    // row is chosen or the store failed (the status says which).
    std::optional<PumpTable> ComparePump(int row);
    // The pump table shown last, in the current language.
    std::optional<PumpTable> ShownPump() const;

    // What "Export CSV…" asks.
    SaveQuestion CsvQuestion() const;
    // Every reading (not only those listed) to `path` (".csv" added to a name
    // without an extension). Empty on success, else
    // the message for the user (also the status).
    std::string ExportCsv(const std::string& path);

    // A line under the list: a problem, a notice or a hint; empty: none.
    const std::string& Status() const { return status_; }

  private:
    std::string Tr(const char* source) const;
    PumpTable MakePumpTable() const;

    HistoryStore& store_;
    UiLanguage language_;
    std::vector<HistoryEvent> events_;
    bool more_ = false;
    std::string status_;
    struct Pump {
        std::string serialNumber, boschNumber;
        PumpComparison comparison;
    };
    std::optional<Pump> pump_;
};

}  // namespace vpdiag::presentation
