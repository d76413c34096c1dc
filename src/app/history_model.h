// The History window's table: the events that match a filter, a page at a
// time, and the words its cells and the window share.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace vpdiag {

// A zero byte from the unit shows as the symbol for it (a table cell and a
// CSV file would cut the text there).
QString ShownUnitText(const std::string& text);
// Local time, "2026-03-01 14:05:09".
QString HistoryTimeText(WallClock::time_point t);
WallClock::time_point ToTimePoint(const QDateTime& t);
// An identification field's caption as the report and the main window give
// it, in the installed language.
QString IdentCaption(int field);

// The events that match a filter, fetched a page at a time as the view
// scrolls, so that a long history opens at once.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Event, Port, Original, Serial, Id, Bosch, Faults, ColumnCount };
    static constexpr int kPage = 200;

    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    void SetFilter(const HistoryFilter& filter);  // reloads the first page
    const HistoryEvent& EventAt(int row) const { return events_.at(row); }
    QString Problem() const { return problem_; }  // an error or a notice, for the window

    // The text a cell shows, also what goes into the CSV.
    static QString CellText(const HistoryEvent& event, int column);
    // The words of the headers and cells in the installed language; the
    // rows stay as they are.
    void Retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    HistoryStore& store_;
    HistoryFilter filter_;
    std::vector<HistoryEvent> events_;
    bool more_ = false;
    QString problem_;
};

}  // namespace vpdiag
