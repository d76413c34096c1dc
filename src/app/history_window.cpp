/*
 * Builds a dialog that filters past readings, lists them on one tab and compares one pump's fault
 * answers on the other. Changes to the filter end in ApplyFilter, which reloads model_ and shows
 * its problem on the status line; typing gets there through a timer, the boxes and dates directly.
 * Comparing and opening a report start from the selected row, the CSV export from the filter, and
 * each queries store_ again. shownPump_ and hint_ remember what is on show, so that Retranslate
 * can word it again when the language changes.
 */
#include "app/history_window.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/history_csv.h"
#include "reading/report.h"

namespace vpdiag {

HistoryWindow::HistoryWindow(HistoryStore& store, DescribeFault describe, QWidget* parent)
    : QDialog(parent), store_(store), describe_(describe) {
    resize(1000, 600);

    auto* filters = new QHBoxLayout;
    // Positions 0 to 3 stand for Original, Serial, Id and Bosch; Retranslate, FilterEdit and
    // CurrentFilter count on this order.
    for (int i = 0; i < 4; ++i) {
        filters_[i] = new QLineEdit(this);
        filters_[i]->setClearButtonEnabled(true);
        filters->addWidget(filters_[i]);
    }
    fromOn_ = new QCheckBox(this);
    toOn_ = new QCheckBox(this);
    // Both dates are only suggestions until their box is ticked; CurrentFilter ignores them before
    // that.
    from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    filters->addWidget(fromOn_);
    filters->addWidget(from_);
    filters->addWidget(toOn_);
    filters->addWidget(to_);

    model_ = new HistoryModel(store_, this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    pump_ = new QTableWidget(this);
    pump_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pumpTitle_ = new QLabel(this);
    auto* pumpPage = new QWidget(this);
    auto* pumpLayout = new QVBoxLayout(pumpPage);
    pumpLayout->addWidget(pumpTitle_);
    pumpLayout->addWidget(pump_);

    tabs_ = new QTabWidget(this);
    // The titles come from Retranslate, which like ShowPump addresses the tabs by number, so the
    // order of these two calls matters.
    tabs_->addTab(table_, QString());
    tabs_->addTab(pumpPage, QString());

    status_ = new QLabel(this);
    status_->setWordWrap(true);

    compare_ = new QPushButton(this);
    report_ = new QPushButton(this);
    csv_ = new QPushButton(this);
    close_ = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(compare_);
    buttons->addWidget(report_);
    buttons->addWidget(csv_);
    buttons->addStretch();
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(tabs_);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // Typing filters once the typing pauses, not at every key.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(250);
    connect(debounce_, &QTimer::timeout, this, &HistoryWindow::ApplyFilter);
    for (QLineEdit* edit : filters_) {
        // Starting a running timer begins its wait again: keys at 0, 100 and 200 ms lead to one
        // query, at about 450 ms.
        connect(edit, &QLineEdit::textChanged, debounce_, qOverload<>(&QTimer::start));
    }
    for (QCheckBox* box : {fromOn_, toOn_}) {
        connect(box, &QCheckBox::toggled, this, &HistoryWindow::ApplyFilter);
    }
    for (QDateEdit* d : {from_, to_}) {
        connect(d, &QDateEdit::dateChanged, this, &HistoryWindow::ApplyFilter);
    }
    connect(compare_, &QPushButton::clicked, this, &HistoryWindow::ShowPump);
    connect(report_, &QPushButton::clicked, this, &HistoryWindow::OpenReport);
    connect(csv_, &QPushButton::clicked, this, &HistoryWindow::ExportCsvAsk);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    connect(table_, &QTableView::doubleClicked, this, &HistoryWindow::ShowPump);

    // Both calls use the widgets and the model made above, so they stay last.
    Retranslate();
    ApplyFilter();
}

void HistoryWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) Retranslate();
}

void HistoryWindow::Retranslate() {
    //: Title of the History window.
    setWindowTitle(tr("History"));
    for (int i = 0; i < 4; ++i) filters_[i]->setPlaceholderText(IdentCaption(i));
    //: Date filter: only readings on or after the date beside it.
    fromOn_->setText(tr("From"));
    //: Date filter: only readings on or before the date beside it.
    toOn_->setText(tr("To"));
    //: Tab: the list of past readings.
    tabs_->setTabText(0, tr("Readings"));
    //: Tab: one pump's fault answers side by side.
    tabs_->setTabText(1, tr("This pump"));
    //: Button: shows the chosen reading's pump on the tab "This pump".
    compare_->setText(tr("Compare this pump"));
    report_->setText(tr("Open as report…"));
    csv_->setText(tr("Export CSV…"));
    close_->setText(tr("Close"));
    model_->Retranslate();
    // A caption never cut: a column as narrow as a shorter word was widens.
    QHeaderView* header = table_->horizontalHeader();
    // The larger width wins: a column of 60 whose caption needs 120 grows to 120, while one
    // widened to 180 keeps it.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    // The pump table holds finished texts in its items, so it has to be filled again from the
    // comparison kept.
    if (shownPump_) ShowPumpTable();
    if (hint_) status_->setText(tr(hint_));
}

// Keeps the untranslated text for Retranslate. Only the pointer is stored, so pass a string
// literal, marked with QT_TR_NOOP for the translators.
void HistoryWindow::SetHint(const char* source) {
    hint_ = source;
    status_->setText(tr(source));
}

// For text that is already worded. Forgetting the hint keeps a later language change from writing
// it over this text.
void HistoryWindow::SetStatus(const QString& text) {
    hint_ = nullptr;
    status_->setText(text);
}

// Takes only the columns Original to Bosch; Serial, for example, gives 4 - 3 = 1.
QLineEdit& HistoryWindow::FilterEdit(int column) {
    return *filters_[column - HistoryModel::Original];
}

HistoryFilter HistoryWindow::CurrentFilter() const {
    HistoryFilter f;
    std::string* fields[] = {&f.originalNumber, &f.serialNumber, &f.idNumber, &f.boschNumber};
    for (int i = 0; i < 4; ++i) *fields[i] = filters_[i]->text().trimmed().toStdString();
    // Days count whole in local time: with both boxes ticked and the same date in each, the filter
    // spans that day from its first moment to its last.
    if (fromOn_->isChecked()) f.from = ToTimePoint(from_->date().startOfDay());
    if (toOn_->isChecked()) f.to = ToTimePoint(to_->date().endOfDay());
    return f;
}

void HistoryWindow::ApplyFilter() {
    // A box ticked just after a key applies the typed text too; a timer left running would reload
    // the table once more and lose the selection.
    debounce_->stop();
    model_->SetFilter(CurrentFilter());
    // An empty problem clears the line, and with it any earlier message or hint.
    SetStatus(model_->Problem());
}

// Gives -1 when nothing is selected, as after each reload of the model.
int HistoryWindow::SelectedRow() const {
    const auto rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void HistoryWindow::ShowPump() {
    const int row = SelectedRow();
    if (row < 0) {
        SetHint(QT_TR_NOOP("Choose a reading of the pump first."));
        return;
    }
    // A reference into the model's rows, which a reload or another page can move, so it must not
    // be kept beyond this call.
    const HistoryEvent& chosen = model_->EventAt(row);
    std::string error;
    const auto events = store_.PumpEvents(chosen.serialNumber, chosen.boschNumber, &error);
    // On failure the earlier comparison and the current tab stay as they are.
    if (!error.empty()) {
        SetStatus(QString::fromStdString(error));
        return;
    }
    shownPump_ = ShownPump{chosen.serialNumber, chosen.boschNumber, ComparePumpEvents(events)};
    ShowPumpTable();
    tabs_->setCurrentIndex(1);
}

// Needs shownPump_ to be set; both callers see to that. Fault codes make the rows and fault
// answers the columns, and within a column the counts and changes are indexed by the code's row.
void HistoryWindow::ShowPumpTable() {
    const PumpComparison& c = shownPump_->comparison;
    //: Above the pump's table: %n is how many fault answers it shows.
    pumpTitle_->setText(
        tr("Serial number %1, Bosch number %2: %n fault answer(s)", nullptr,
           static_cast<int>(c.columns.size()))
            .arg(ShownUnitText(shownPump_->serialNumber), ShownUnitText(shownPump_->boschNumber)));
    // clear() keeps the table's size, so the size is set next, and before the labels, since labels
    // beyond the existing rows or columns are dropped.
    pump_->clear();
    pump_->setRowCount(static_cast<int>(c.codes.size()));
    pump_->setColumnCount(static_cast<int>(c.columns.size()));
    QStringList codes, times;
    for (std::uint8_t code : c.codes) codes << QString::fromStdString(FaultCodeText(code));
    for (const PumpColumn& col : c.columns) {
        times << (col.clearedBefore ? tr("%1\nafter a clear").arg(HistoryTimeText(col.at))
                                    : HistoryTimeText(col.at));
    }
    pump_->setVerticalHeaderLabels(codes);
    pump_->setHorizontalHeaderLabels(times);
    for (int x = 0; x < static_cast<int>(c.columns.size()); ++x) {
        const PumpColumn& col = c.columns[x];
        for (int y = 0; y < static_cast<int>(c.codes.size()); ++y) {
            QString text;
            QColor colour;
            switch (col.changes[y]) {
                // No text and no valid colour: the cell stays blank on the normal background.
                case FaultChange::Absent:
                    break;
                case FaultChange::Came:
                    text = tr("%1 (came)").arg(col.counts[y]);
                    colour = QColor(0xf4, 0xb4, 0xb4);
                    break;
                case FaultChange::Stayed:
                    text = QString::number(col.counts[y]);
                    colour = QColor(0xf4, 0xe0, 0xb4);
                    break;
                case FaultChange::Went:
                    text = tr("went");
                    colour = QColor(0xc4, 0xe8, 0xc4);
                    break;
                case FaultChange::CameBack:
                    text = tr("%1 (came back)").arg(col.counts[y]);
                    colour = QColor(0xf0, 0x90, 0x90);
                    break;
            }
            auto* item = new QTableWidgetItem(text);
            if (colour.isValid()) item->setBackground(colour);
            // Row first, then column. The table owns the item from here on and deletes it at the
            // next clear().
            pump_->setItem(y, x, item);
        }
    }
    pump_->resizeColumnsToContents();
}

void HistoryWindow::OpenReport() {
    const int row = SelectedRow();
    if (row < 0) {
        SetHint(QT_TR_NOOP("Choose a reading first."));
        return;
    }
    std::string error;
    // The report covers the whole session of the chosen row, not that one event.
    const auto events = store_.SessionEvents(model_->EventAt(row).sessionKey, &error);
    if (!error.empty()) {
        SetStatus(QString::fromStdString(error));
        return;
    }
    // No error and no events means that the session has gone from the store since the table was
    // loaded.
    if (events.empty()) {
        SetHint(QT_TR_NOOP("The reading is no longer in the history."));
        return;
    }
    const Reading reading = ReadingFromEvents(events, describe_);
    // Without a handler set, the button does nothing further.
    if (openReport_) openReport_(reading);
}

void HistoryWindow::ExportCsvAsk() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), QString(), tr("CSV (*.csv)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    const QString problem = ExportCsv(path);
    if (!problem.isEmpty()) QMessageBox::warning(this, tr("Export CSV"), problem);
}

// Opens no dialog of its own: a failure goes to the status line and back to the caller, and
// ExportCsvAsk adds the message box.
QString HistoryWindow::ExportCsv(const QString& path) {
    // The filter is read from the fields, not from the model, so text typed within the last 250 ms
    // already counts.
    const QString why = WriteHistoryCsv(store_, *model_, CurrentFilter(), path);
    if (why.isEmpty()) return {};
    // Both values go in with one arg() call, so a path that contains "%2" is not taken for a place
    // marker.
    const QString message = tr("Cannot export to \"%1\": %2").arg(path, why);
    SetStatus(message);
    return message;
}

}  // namespace vpdiag
