// The History window: past readings newest first, a filter by any
// identification field and by date, one pump's fault answers side by side,
// a past reading as a report, and the table as CSV.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "app/history_model.h"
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
