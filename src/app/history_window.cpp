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
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "reading/report.h"
#include "reading/report_qt.h"

namespace vpdiag {

namespace {

// A zero byte from the unit shows as the symbol for it (a table cell and
// a CSV file would cut the text there).
QString Shown(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QChar(0), QChar(0x2400));
    return s;
}

QString TimeText(WallClock::time_point t) {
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
    return QString::fromStdString(TranslatedReportTexts().identCaptions.at(field));
}

}  // namespace

// ---- the model ----

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

void HistoryModel::SetFilter(const HistoryFilter& filter) {
    beginResetModel();
    filter_ = filter;
    QString error, notice;
    events_ = store_.Events(filter_, kPage, 0, &error, &notice);
    more_ = error.isEmpty() && static_cast<int>(events_.size()) == kPage;
    problem_ = error.isEmpty() ? notice : error;
    endResetModel();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !more_) return;
    QString error;
    auto page = store_.Events(filter_, kPage, static_cast<int>(events_.size()), &error);
    more_ = error.isEmpty() && static_cast<int>(page.size()) == kPage;
    if (!error.isEmpty()) problem_ = error;
    if (page.empty()) return;
    const int first = static_cast<int>(events_.size());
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
            return TimeText(e.at);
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
                       ? Shown(e.port)
                       : QStringLiteral("%1 (%2)").arg(Shown(e.port), Shown(e.portDescription));
        case Original:
            return Shown(e.originalNumber);
        case Serial:
            return Shown(e.serialNumber);
        case Id:
            return Shown(e.idNumber);
        case Bosch:
            return Shown(e.boschNumber);
        case Faults: {
            if (e.kind != EventKind::Faults) return {};
            // The window's own words when the unit holds none.
            if (e.faults.empty()) return QString::fromStdString(TranslatedReportTexts().noneFound);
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
    if (!events_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QString CsvField(const QString& text) {
    QString s = text;
    // A spreadsheet runs a cell that starts with one of these as a formula.
    static const QString kFormulaStart = QStringLiteral("=+-@\t\r");
    if (!s.isEmpty() && kFormulaStart.contains(s.front())) s.prepend(QLatin1Char('\''));
    if (s.contains(QLatin1Char('"')) || s.contains(QLatin1Char(',')) ||
        s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// ---- the window ----

HistoryWindow::HistoryWindow(HistoryStore& store, DescribeFault describe, QWidget* parent)
    : QDialog(parent), store_(store), describe_(describe) {
    resize(1000, 600);

    auto* filters = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        filters_[i] = new QLineEdit(this);
        filters_[i]->setClearButtonEnabled(true);
        filters->addWidget(filters_[i]);
    }
    fromOn_ = new QCheckBox(this);
    toOn_ = new QCheckBox(this);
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
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    if (shownPump_) ShowPumpTable();
    if (hint_) status_->setText(tr(hint_));
}

void HistoryWindow::SetHint(const char* source) {
    hint_ = source;
    status_->setText(tr(source));
}

void HistoryWindow::SetStatus(const QString& text) {
    hint_ = nullptr;
    status_->setText(text);
}

QLineEdit& HistoryWindow::FilterEdit(int column) {
    return *filters_[column - HistoryModel::Original];
}

HistoryFilter HistoryWindow::CurrentFilter() const {
    HistoryFilter f;
    std::string* fields[] = {&f.originalNumber, &f.serialNumber, &f.idNumber, &f.boschNumber};
    for (int i = 0; i < 4; ++i) *fields[i] = filters_[i]->text().trimmed().toStdString();
    if (fromOn_->isChecked()) f.from = ToTimePoint(from_->date().startOfDay());
    if (toOn_->isChecked()) f.to = ToTimePoint(to_->date().endOfDay());
    return f;
}

void HistoryWindow::ApplyFilter() {
    debounce_->stop();
    model_->SetFilter(CurrentFilter());
    SetStatus(model_->Problem());
}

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
    const HistoryEvent& chosen = model_->EventAt(row);
    QString error;
    const auto events = store_.PumpEvents(chosen.serialNumber, chosen.boschNumber, &error);
    if (!error.isEmpty()) {
        SetStatus(error);
        return;
    }
    shownPump_ = ShownPump{chosen.serialNumber, chosen.boschNumber, ComparePumpEvents(events)};
    ShowPumpTable();
    tabs_->setCurrentIndex(1);
}

void HistoryWindow::ShowPumpTable() {
    const PumpComparison& c = shownPump_->comparison;
    //: Above the pump's table: %n is how many fault answers it shows.
    pumpTitle_->setText(tr("Serial number %1, Bosch number %2: %n fault answer(s)", nullptr,
                           static_cast<int>(c.columns.size()))
                            .arg(Shown(shownPump_->serialNumber), Shown(shownPump_->boschNumber)));
    pump_->clear();
    pump_->setRowCount(static_cast<int>(c.codes.size()));
    pump_->setColumnCount(static_cast<int>(c.columns.size()));
    QStringList codes, times;
    for (std::uint8_t code : c.codes) codes << QString::fromStdString(FaultCodeText(code));
    for (const PumpColumn& col : c.columns) {
        times << (col.clearedBefore ? tr("%1\nafter a clear").arg(TimeText(col.at))
                                    : TimeText(col.at));
    }
    pump_->setVerticalHeaderLabels(codes);
    pump_->setHorizontalHeaderLabels(times);
    for (int x = 0; x < static_cast<int>(c.columns.size()); ++x) {
        const PumpColumn& col = c.columns[x];
        for (int y = 0; y < static_cast<int>(c.codes.size()); ++y) {
            QString text;
            QColor colour;
            switch (col.changes[y]) {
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
    QString error;
    const auto events = store_.SessionEvents(model_->EventAt(row).sessionKey, &error);
    if (!error.isEmpty()) {
        SetStatus(error);
        return;
    }
    if (events.empty()) {
        SetHint(QT_TR_NOOP("The reading is no longer in the history."));
        return;
    }
    const Reading reading = ReadingFromEvents(events, describe_);
    if (openReport_) {
        openReport_(reading);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save report"), QString(), tr("PDF (*.pdf);;Text (*.txt);;JSON (*.json)"));
    if (path.isEmpty()) return;
    const QString problem = SaveReport(reading, path);
    if (!problem.isEmpty()) QMessageBox::warning(this, tr("Save report"), problem);
}

void HistoryWindow::ExportCsvAsk() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), QString(), tr("CSV (*.csv)"));
    if (path.isEmpty()) return;
    const QString problem = ExportCsv(path);
    if (!problem.isEmpty()) QMessageBox::warning(this, tr("Export CSV"), problem);
}

QString HistoryWindow::ExportCsv(const QString& path) {
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        const QString message = tr("Cannot export to \"%1\": %2").arg(path, why);
        SetStatus(message);
        return message;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    auto line = [](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells) out << CsvField(c);
        return (out.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    };
    // UTF-8 with its byte order mark, so that spreadsheets read Cyrillic right.
    QByteArray bytes("\xEF\xBB\xBF");
    QStringList header;
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        header << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    bytes += line(header);
    const HistoryFilter filter = CurrentFilter();
    for (int offset = 0;; offset += 1000) {
        QString error;
        const auto page = store_.Events(filter, 1000, offset, &error);
        if (!error.isEmpty()) return fail(error);
        for (const HistoryEvent& e : page) {
            QStringList cells;
            for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
                cells << HistoryModel::CellText(e, c);
            }
            bytes += line(cells);
        }
        if (page.size() < 1000) break;
    }
    if (file.write(bytes) != bytes.size()) {
        return fail(file.error() != QFileDevice::NoError ? file.errorString()
                                                         : tr("the disk is full"));
    }
    if (!file.commit()) return fail(file.errorString());
    return {};
}

}  // namespace vpdiag
