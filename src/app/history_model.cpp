/*
 * Serves stored events to a table view and puts them into words. SetFilter replaces the rows held
 * with the first page; the view then asks canFetchMore, and fetchMore appends the next page under
 * the same filter. CellText works from an event alone, so the view and the CSV export share one
 * wording. A failed query ends the paging until the next SetFilter, and its message waits in
 * problem_ for the window.
 */
#include "app/history_model.h"

#include <QDateTime>

#include "app/report_texts_qt.h"
#include "reading/report.h"

namespace vpdiag {

// A zero byte from the unit shows as the symbol for it (a table cell and
// a CSV file would cut the text there).
QString ShownUnitText(const std::string& text) {
    // The conversion goes by the string's length, so what follows a zero byte is still there after
    // this line.
    QString s = QString::fromStdString(text);
    s.replace(QChar(0), QChar(0x2400));
    return s;
}

QString HistoryTimeText(WallClock::time_point t) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

WallClock::time_point ToTimePoint(const QDateTime& t) {
    return WallClock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// An identification field's caption as the report and the main window give
// it, in the installed language.
QString IdentCaption(int field) {
    return QString::fromStdString(QtReportTexts().identCaptions.at(field));
}

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

void HistoryModel::SetFilter(const HistoryFilter& filter) {
    // Filter and rows change inside the reset, which makes attached views drop their indexes and
    // selection; a row number from before means nothing afterwards.
    beginResetModel();
    filter_ = filter;
    std::string error, notice;
    events_ = store_.Events(filter_, kPage, 0, &error, &notice);
    // A full page is the only sign that more may follow: 137 events end the list, 200 do not. A
    // history of exactly 200 costs one further query, which comes back empty and clears more_.
    more_ = error.empty() && static_cast<int>(events_.size()) == kPage;
    problem_ = QString::fromStdString(error.empty() ? notice : error);
    endResetModel();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !more_) return;
    std::string error;
    // The rows already held are the offset, so the second page starts at 200.
    auto page = store_.Events(filter_, kPage, static_cast<int>(events_.size()), &error);
    more_ = error.empty() && static_cast<int>(page.size()) == kPage;
    if (!error.empty()) problem_ = QString::fromStdString(error);
    // An empty page must leave before beginInsertRows, whose last row would otherwise lie before
    // its first.
    if (page.empty()) return;
    const int first = static_cast<int>(events_.size());
    // The last row is inclusive: 50 events after 200 are announced as rows 200 to 249.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (auto& e : page) events_.push_back(std::move(e));
    endInsertRows();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(events_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::CellText(const HistoryEvent& e, int column) {
    switch (column) {
        case Time:
            return HistoryTimeText(e.at);
        case Event:
            switch (e.kind) {
                case EventKind::Identification:
                    return tr("Identification");
                case EventKind::Faults:
                    return tr("Fault codes");
                case EventKind::Clear:
                    return tr("Clear confirmed");
            }
            return {};
        case Port:
            return e.portDescription.empty()
                       ? ShownUnitText(e.port)
                       : QStringLiteral("%1 (%2)").arg(ShownUnitText(e.port),
                                                       ShownUnitText(e.portDescription));
        case Original:
            return ShownUnitText(e.originalNumber);
        case Serial:
            return ShownUnitText(e.serialNumber);
        case Id:
            return ShownUnitText(e.idNumber);
        case Bosch:
            return ShownUnitText(e.boschNumber);
        case Faults: {
            // Blank for other kinds of event, so that "none found" appears only where the fault
            // codes were in fact read.
            if (e.kind != EventKind::Faults) return {};
            // The window's own words when the unit holds none.
            if (e.faults.empty()) return QString::fromStdString(QtReportTexts().noneFound);
            QStringList parts;
            for (const HistoryFaultCount& f : e.faults) {
                parts
                    << tr("%1 ×%2").arg(QString::fromStdString(FaultCodeText(f.code))).arg(f.count);
            }
            return parts.join(QStringLiteral(", "));
        }
        default:
            return {};
    }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return CellText(events_[index.row()], index.column());
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return tr("Time");
        case Event:
            return tr("Reading");
        case Port:
            return tr("Port");
        case Faults:
            return tr("Faults");
        // The subtraction below needs these four columns side by side and in the order of the
        // captions: Serial is 4 and Original 3, which gives caption 1.
        case Original:
        case Serial:
        case Id:
        case Bosch:
            // The captions of the main window, as the unit's fields are known.
            return IdentCaption(section - Original);
        default:
            return {};
    }
}

void HistoryModel::Retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Cells are worded anew at each data() call, so telling the views is enough. An empty table
    // has no corner cells to name.
    if (!events_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

}  // namespace vpdiag
