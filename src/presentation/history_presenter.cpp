#include "presentation/history_presenter.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "history/history_csv.h"
#include "reading/report.h"
#include "reading/report_texts.h"
#include "settings/settings.h"

namespace vpdiag::presentation {

namespace {

constexpr char kHistoryContext[] = "vpdiag::presentation::History";

// A zero byte from the unit shows as the symbol for it (a list and a CSV
// file would cut the text there).
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\0') {
            out += "\u2400";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string HistoryTimeText(WallClock::time_point t) {
    const std::time_t seconds = WallClock::to_time_t(t);
    // The UI thread's only: localtime's result is shared.
    const std::tm* local = std::localtime(&seconds);
    if (!local) return {};
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return std::string(text, n);
}

HistoryPresenter::HistoryPresenter(HistoryStore& store, UiLanguage language)
    : store_(store), language_(language) {}

std::string HistoryPresenter::Tr(const char* source) const {
    return TrIn(language_, kHistoryContext, source);
}

//: Title of the History window.
std::string HistoryPresenter::Title() const {
    return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "History"));
}

std::string HistoryPresenter::Header(int column) const {
    switch (column) {
        case kTime:
            //: Column of the History window.
            return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Time"));
        case kEvent:
            //: Column of the History window: what was read (identification, faults, clear).
            return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Reading"));
        case kPort:
            //: Column of the History window.
            return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Port"));
        case kFaults:
            //: Column of the History window.
            return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Faults"));
        case kOriginal:
        case kSerial:
        case kId:
        case kBosch:
            // The captions of the main window, as the unit's fields are known.
            return TranslatedReportTexts(language_).identCaptions.at(column - kOriginal);
        default:
            return {};
    }
}

std::string HistoryPresenter::CompareText() const {
    //: Button: the chosen reading's pump, its fault answers side by side.
    return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Compare this pump"));
}
std::string HistoryPresenter::ExportText() const {
    //: Button.
    return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Export CSV…"));
}
std::string HistoryPresenter::MoreText() const {
    //: Button: the next page of older readings.
    return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Older readings"));
}
std::string HistoryPresenter::CloseText() const {
    //: Button.
    return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Close"));
}

void HistoryPresenter::Reload() {
    std::string error, notice;
    events_ = store_.Events({}, kPage, 0, &error, &notice);
    more_ = error.empty() && static_cast<int>(events_.size()) == kPage;
    status_ = error.empty() ? notice : error;
}

bool HistoryPresenter::LoadMore() {
    if (!more_) return false;
    std::string error;
    std::vector<HistoryEvent> page = store_.Events({}, kPage, RowCount(), &error);
    more_ = error.empty() && static_cast<int>(page.size()) == kPage;
    if (!error.empty()) status_ = error;
    for (HistoryEvent& e : page) events_.push_back(std::move(e));
    return !page.empty();
}

std::string HistoryPresenter::CellText(const HistoryEvent& e, int column) const {
    switch (column) {
        case kTime:
            return HistoryTimeText(e.at);
        case kEvent:
            switch (e.kind) {
                case EventKind::Identification:
                    //: Kind of reading in the History window.
                    return Tr(
                        VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Identification"));
                case EventKind::Faults:
                    //: Kind of reading in the History window.
                    return Tr(
                        VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Fault codes"));
                case EventKind::Clear:
                    //: Kind of reading in the History window.
                    return Tr(
                        VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Clear confirmed"));
            }
            return {};
        case kPort:
            return e.portDescription.empty()
                       ? Shown(e.port)
                       : Shown(e.port) + " (" + Shown(e.portDescription) + ")";
        case kOriginal:
            return Shown(e.originalNumber);
        case kSerial:
            return Shown(e.serialNumber);
        case kId:
            return Shown(e.idNumber);
        case kBosch:
            return Shown(e.boschNumber);
        case kFaults: {
            if (e.kind != EventKind::Faults) return {};
            if (e.faults.empty()) return TranslatedReportTexts(language_).noneFound;
            std::string parts;
            for (const HistoryFaultCount& f : e.faults) {
                if (!parts.empty()) parts += ", ";
                //: A fault code and how often the unit counted it: "0x52 ×3".
                parts += ArgText(
                    ArgText(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "%1 ×%2")),
                            FaultCodeText(f.code)),
                    std::to_string(f.count));
            }
            return parts;
        }
        default:
            return {};
    }
}

std::optional<HistoryPresenter::PumpTable> HistoryPresenter::ComparePump(int row) {
    if (row < 0 || row >= RowCount()) {
        //: Hint under the History window's list.
        status_ = Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History",
                                           "Choose a reading of the pump first."));
        return std::nullopt;
    }
    const HistoryEvent& chosen = events_[static_cast<std::size_t>(row)];
    std::string error;
    const std::vector<HistoryEvent> events =
        store_.PumpEvents(chosen.serialNumber, chosen.boschNumber, &error);
    if (!error.empty()) {
        status_ = error;
        return std::nullopt;
    }
    pump_ = Pump{chosen.serialNumber, chosen.boschNumber, ComparePumpEvents(events)};
    status_.clear();
    return MakePumpTable();
}

std::optional<HistoryPresenter::PumpTable> HistoryPresenter::ShownPump() const {
    if (!pump_) return std::nullopt;
    return MakePumpTable();
}

HistoryPresenter::PumpTable HistoryPresenter::MakePumpTable() const {
    const PumpComparison& c = pump_->comparison;
    PumpTable t;
    //: Above the pump's table: %3 is how many fault answers it shows.
    t.title = ArgText(ArgText(ArgText(Tr(VPDIAG_TRANSLATE_NOOP(
                                          "vpdiag::presentation::History",
                                          "Serial number %1, Bosch number %2: fault answers: %3")),
                                      Shown(pump_->serialNumber)),
                              Shown(pump_->boschNumber)),
                      std::to_string(c.columns.size()));
    for (const PumpColumn& col : c.columns) {
        //: A column of the pump's table: the answer's time, read after a clear.
        t.columns.push_back(col.clearedBefore
                                ? ArgText(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History",
                                                                   "%1, after a clear")),
                                          HistoryTimeText(col.at))
                                : HistoryTimeText(col.at));
    }
    for (std::size_t y = 0; y < c.codes.size(); ++y) {
        t.rows.push_back(FaultCodeText(c.codes[y]));
        std::vector<std::string> cells;
        std::vector<FaultChange> changes;
        for (const PumpColumn& col : c.columns) {
            const std::string count = std::to_string(col.counts[y]);
            std::string text;
            switch (col.changes[y]) {
                case FaultChange::Absent:
                    break;
                case FaultChange::Came:
                    //: A fault that came in this answer; %1 its count.
                    text = ArgText(
                        Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "%1 (came)")),
                        count);
                    break;
                case FaultChange::Stayed:
                    text = count;
                    break;
                case FaultChange::Went:
                    //: A fault the unit no longer reports.
                    text = Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "went"));
                    break;
                case FaultChange::CameBack:
                    //: A fault reported again after a clear; %1 its count.
                    text = ArgText(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History",
                                                            "%1 (came back)")),
                                   count);
                    break;
            }
            cells.push_back(text);
            changes.push_back(col.changes[y]);
        }
        t.cells.push_back(std::move(cells));
        t.changes.push_back(std::move(changes));
    }
    return t;
}

SaveQuestion HistoryPresenter::CsvQuestion() const {
    SaveQuestion q;
    //: Dialog title.
    q.title = Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "Export CSV"));
    q.suggestedName = "vpdiag-history.csv";
    //: File type in the save dialog; keep the pattern.
    q.types = {
        {Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History", "CSV (*.csv)")), "*.csv"}};
    return q;
}

std::string HistoryPresenter::ExportCsv(const std::string& chosen) {
    // A name without an extension gets ".csv".
    std::string path = chosen;
    const std::size_t base = path.find_last_of("/\\");
    if (path.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos)
        path += ".csv";
    std::vector<std::string> header;
    for (int c = 0; c < kColumnCount; ++c) header.push_back(Header(c));
    const CsvRow row = [this](const HistoryEvent& e) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c) cells.push_back(CellText(e, c));
        return cells;
    };
    // The readings are the user's alone, in the history as in its export:
    // the file is made private first, and the whole CSV then replaces it
    // keeping its access rights.
    const bool existed = FileExists(path);
    std::string why;
    if (MakePrivateFile(path)) {
        why = WriteHistoryCsv(store_, {}, header, row, path);
    } else {
        //: Why an export failed: the file cannot be made, or not readable by the user alone.
        why = Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History",
                                       "the file cannot be created for you alone"));
    }
    if (!why.empty() && !existed) {
        // Nothing of a failed export stays behind.
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                ignored);
    }
    if (why.empty()) return {};
    //: Message: %1 the file, %2 why.
    status_ = ArgText(ArgText(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::History",
                                                       "Cannot export to \"%1\": %2")),
                              path),
                      why);
    return status_;
}

}  // namespace vpdiag::presentation
