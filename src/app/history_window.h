// The History window: past readings newest first, a filter by any
// identification field and by date, one pump's fault answers side by side,
// a past reading as a report, and the table as CSV.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_store.h"
#include "history/pump_compare.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;

namespace vpdiag {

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

// One CSV field: quoted where it holds a quote, a comma or a line break, and
// with a leading ' where a spreadsheet would take it for a formula.
QString CsvField(const QString& text);

class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // `describe` gives a fault code's catalogue text for reports.
    HistoryWindow(HistoryStore& store, DescribeFault describe, QWidget* parent = nullptr);

    // What "Open as report" does with the reading; by default it asks for a
    // file name and saves it (SaveReport).
    void SetOpenReport(std::function<void(const Reading&)> open) { openReport_ = std::move(open); }

    HistoryModel& Model() { return *model_; }
    QTableView& Table() { return *table_; }
    QTableWidget& PumpTable() { return *pump_; }
    QLineEdit& FilterEdit(int column);  // HistoryModel::Original ... Bosch
    QDateEdit& FromEdit() { return *from_; }
    QDateEdit& ToEdit() { return *to_; }
    QCheckBox& FromCheck() { return *fromOn_; }
    QCheckBox& ToCheck() { return *toOn_; }

  public slots:
    void ApplyFilter();
    // Every row that matches the filter (not only those on screen). Returns
    // an empty string on success, else the message it also shows.
    QString ExportCsv(const QString& path);
    // The selected row's pump, its answers side by side.
    void ShowPump();
    void OpenReport();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Every text of the window in the installed language, at once: the
    // controls, the table's headers and words, the pump shown, the hint.
    void Retranslate();
    void ShowPumpTable();
    // The window's own hints (a source text) follow the language; the
    // store's and the system's messages stay as they came.
    void SetHint(const char* source);
    void SetStatus(const QString& text);
    void ExportCsvAsk();
    HistoryFilter CurrentFilter() const;
    int SelectedRow() const;

    HistoryStore& store_;
    DescribeFault describe_;
    std::function<void(const Reading&)> openReport_;
    HistoryModel* model_;
    QTabWidget* tabs_;
    QTableView* table_;
    QTableWidget* pump_;
    QLabel* pumpTitle_;
    QLabel* status_;
    const char* hint_ = nullptr;
    QLineEdit* filters_[4];
    QCheckBox* fromOn_;
    QCheckBox* toOn_;
    QDateEdit* from_;
    QDateEdit* to_;
    QTimer* debounce_;
    QPushButton* compare_;
    QPushButton* report_;
    QPushButton* csv_;
    QPushButton* close_;
    // The pump shown on the second page, redrawn in a new language.
    struct ShownPump {
        std::string serialNumber, boschNumber;
        PumpComparison comparison;
    };
    std::optional<ShownPump> shownPump_;
};

}  // namespace vpdiag
