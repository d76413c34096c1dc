#include "app/readings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

#include "app/history_window.h"
#include "app/report_texts_qt.h"
#include "app/workshop_settings.h"
#include "faults/catalogue.h"
#include "history/history_store.h"
#include "history/store_sink.h"
#include "port/port_name.h"
#include "reading/report_files.h"
#include "reading/report_print.h"
#include "settings/settings.h"
#include "version/version.h"

#include "devices/serial_devices.h"

namespace vpdiag {

namespace {

// The catalogue language of the window, for the descriptions in reports. The
// History window takes a plain function, so it lives here; UI thread only.
CatalogueLanguage gCatalogue = CatalogueLanguage::kAsSpecified;

// The catalogue's entry; a code it has no entry for is named as unknown, in
// the report's words.
std::string DescribeCode(std::uint8_t code) {
    const std::string& entry = FaultCatalogueText(code, gCatalogue);
    return entry.empty() ? UnknownFaultText(code, QtReportTexts()) : entry;
}

// Sends the queue on to a server that came back, and keeps the SQLite log short.
constexpr int kFlushIntervalMs = 60 * 1000;

QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// The history's settings from the file the window's own QSettings uses, its
// messages in the window's language (any thread).
HistoryConfig WindowHistoryConfig() {
    SettingsFile settings(QFile::encodeName(QSettings().fileName()).toStdString());
    HistoryConfig config = HistoryConfig::FromSettings(settings);
    config.translate = [](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    };
    return config;
}

}  // namespace

ReadingsController::ReadingsController(QWidget* window, std::function<std::string()> portName,
                                       std::function<CatalogueLanguage()> catalogue)
    : QObject(window),
      window_(window),
      portName_(std::move(portName)),
      catalogue_(std::move(catalogue)),
      recorder_(DescribeCode, nullptr, Recorder::Mode::kAsCompleted),
      writer_(std::make_unique<HistoryWorker>(
          // On the history's thread: handed on to the UI thread, in order.
          [this](HistoryWorker::Job job, const RecordResult& result) {
              QMetaObject::invokeMethod(
                  this, [this, job, result] { Written(job == HistoryWorker::Job::kFlush, result); },
                  Qt::QueuedConnection);
          },
          WindowHistoryConfig)),
      flushTimer_(new QTimer(this)) {
    recorder_.SetSink(writer_.get());
    setObjectName(QStringLiteral("readings"));
    flushTimer_->setInterval(kFlushIntervalMs);
    connect(flushTimer_, &QTimer::timeout, this, &ReadingsController::FlushHistory);
    flushTimer_->start();
    // A language chosen at run time reaches the window, not this object.
    if (window_) window_->installEventFilter(this);
}

bool ReadingsController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::LanguageChange) Retranslate();
    return QObject::eventFilter(watched, event);
}

void ReadingsController::Retranslate() {
    if (!saveReport_) return;
    //: Menu item: the current reading as PDF, text or JSON.
    saveReport_->setText(tr("Save report…"));
    //: Menu item: prints the current reading's report.
    print_->setText(tr("Print…"));
    //: Menu item: opens the history of readings.
    history_->setText(tr("History…"));
    //: Menu item: the workshop's name and address for the reports' header.
    workshop_->setText(tr("Workshop…"));
}

void ReadingsController::Describe(Reading& reading) const {
    gCatalogue = catalogue_ ? catalogue_() : CatalogueLanguage::kAsSpecified;
    if (!reading.faults) return;
    for (Fault& f : *reading.faults) f.description = DescribeCode(f.code);
}

ReadingsController::~ReadingsController() {
    // The History window works on the store: it goes first.
    delete historyWindow_.data();
}

void ReadingsController::InstallMenu(QMenuBar* bar) {
    auto* tools = bar->findChild<QMenu*>(QStringLiteral("Tools1"));
    if (!tools) {
        //: Menu after Помощь: reports, the history, the languages.
        tools = new QMenu(tr("Tools"), bar);
        tools->setObjectName(QStringLiteral("Tools1"));
        const QList<QAction*> top = bar->actions();
        auto* help = bar->findChild<QMenu*>(QStringLiteral("Help1"));
        const qsizetype at = help ? top.indexOf(help->menuAction()) : -1;
        if (at >= 0 && at + 1 < top.size()) {
            bar->insertMenu(top[at + 1], tools);
        } else {
            bar->addMenu(tools);
        }
    }
    QAction* before = tools->actions().value(0, nullptr);
    const auto add = [&](const char* name, void (ReadingsController::*slot)()) {
        auto* action = new QAction(tools);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        tools->insertAction(before, action);
        return action;
    };
    saveReport_ = add("SaveReport1", &ReadingsController::SaveReportAsk);
    print_ = add("Print1", &ReadingsController::PrintAsk);
    history_ = add("History1", &ReadingsController::ShowHistory);
    workshop_ = add("Workshop1", &ReadingsController::EditWorkshop);
    tools->insertSeparator(before);
    Retranslate();
}

// The link thread must return at once: each event is queued to this object's
// thread. Events posted by one thread to one receiver arrive in order.
void ReadingsController::Post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void ReadingsController::Linked() {
    Post([this] { OnLinked(); });
}

void ReadingsController::IdentificationField(IdentNumber field, const std::string& text) {
    Post([this, field, text] { recorder_.Field(field, text, WallClock::now()); });
}

void ReadingsController::IdentificationComplete() {
    const WallClock::time_point at = WallClock::now();
    Post([this, at] { recorder_.IdentificationComplete(at); });
}

void ReadingsController::FaultsRead(const FaultRecords& answer) {
    const WallClock::time_point at = WallClock::now();
    Post([this, answer, at] {
        recorder_.FaultsRead(answer, at);
        emit ReadingChanged();
    });
}

void ReadingsController::FaultsCleared() {
    const WallClock::time_point at = WallClock::now();
    Post([this, at] { recorder_.Cleared(at); });
}

void ReadingsController::OnLinked() {
    const std::string port = portName_ ? portName_() : std::string();
    recorder_.Linked(port, PortDescription(port).toStdString(), Version(), WallClock::now());
    emit ReadingChanged();
}

QString ReadingsController::PortDescription(const std::string& port) const {
    const PortTarget target = ResolvePortName(port);
    //: Description of the port "Demo" in reports and the history.
    if (target.kind == PortTarget::Kind::kDemo) return tr("Built-in demo unit");
    if (target.kind == PortTarget::Kind::kDevice) {
        // The port may be named by its /dev/serial/by-id link or by its node:
        // both lead to the same device file.
        const QString wanted = QFileInfo(ToQ(target.devicePath)).canonicalFilePath();
        if (wanted.isEmpty()) return {};
        for (const SerialDevice& device : ListSerialDevices()) {
            if (QFileInfo(ToQ(device.path)).canonicalFilePath() == wanted) {
                return ToQ(device.description);
            }
        }
    }
    return {};
}

HistoryStore* ReadingsController::History() {
    if (store_) return store_.get();
    std::string message;
    store_ = HistoryStore::Open(WindowHistoryConfig(), &message);
    if (!store_) {
        Tell(NotStored(ToQ(message)));
    } else if (!message.empty()) {
        // Opened with a notice: a server that cannot be reached, readings queued.
        Tell(ToQ(message));
    }
    return store_.get();
}

void ReadingsController::Written(bool flush, const RecordResult& result) {
    if (result.status == RecordResult::Stored) {
        problem_.clear();
    } else if (result.status == RecordResult::Queued) {
        Tell(ToQ(result.message));  // kept on this computer: it says so itself
    } else {
        Tell(NotStored(ToQ(result.message)));
    }
    if (!flush && result.status != RecordResult::Failed) emit Recorded();
}

QString ReadingsController::NotStored(const QString& why) {
    //: Message box that does not block; %1 says why.
    return tr("The reading is not in the history:\n%1").arg(why);
}

void ReadingsController::Tell(const QString& problem) {
    // Once per problem, and never modal: the mechanic goes on reading the
    // pump, the reading stays on screen and can still be saved as a report.
    if (problem.isEmpty() || problem == problem_) return;
    problem_ = problem;
    const QString& text = problem;
    if (problemBox_) {
        problemBox_->setText(text);
        problemBox_->raise();
        return;
    }
    //: Title of the history's message boxes.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("History of readings"), text,
                                QMessageBox::Ok, window_);
    box->setObjectName(QStringLiteral("historyProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    problemBox_ = box;
}

void ReadingsController::FlushHistory() { writer_->Flush(); }

Reading ReadingsController::CurrentReading() const {
    Reading reading = recorder_.Current();
    Describe(reading);
    QSettings settings;
    reading.workshop = LoadWorkshop(settings);
    return reading;
}

void ReadingsController::SaveReportAsk() {
    if (!recorder_.HasReading()) {
        QMessageBox::information(
            //: Dialog title.
            window_, tr("Save report"),
            //: Message box before any reading.
            tr("Nothing has been read yet: press \"Start communication\" first."));
        return;
    }
    SaveReportFor(CurrentReading());
}

void ReadingsController::SaveReportFor(Reading reading) {
    const std::optional<ReportChoice> choice = chooser_ ? chooser_(reading) : AskReport(reading);
    if (!choice) return;
    reading.job = choice->job;
    Describe(reading);
    QSettings settings;
    reading.workshop = LoadWorkshop(settings);
    const std::string error = SaveReport(reading, choice->path.toStdString(), QtReportTexts());
    if (!error.empty())
        QMessageBox::warning(window_, tr("Save report"), QString::fromStdString(error));
}

std::optional<ReadingsController::ReportChoice> ReadingsController::AskReport(
    const Reading& reading) {
    //: File type in the save dialog; keep the pattern.
    const QString pdf = tr("PDF document (*.pdf)");
    //: File type in the save dialog; keep the pattern.
    const QString text = tr("Plain text (*.txt)");
    //: File type in the save dialog; keep the pattern.
    const QString json = tr("JSON (*.json)");
    QString name = QStringLiteral("vpdiag-report");
    if (!reading.serialNumber.empty())
        name += QLatin1Char('-') + ToQ(reading.serialNumber).simplified();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(window_, tr("Save report"),
                       QDir(folder).filePath(name + QStringLiteral(".pdf")),
                       QStringList{pdf, text, json}.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(pdf);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString path = dialog.selectedFiles().first();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("txt") &&
        suffix != QLatin1String("json")) {
        const QString filter = dialog.selectedNameFilter();
        path += filter == text   ? QStringLiteral(".txt")
                : filter == json ? QStringLiteral(".json")
                                 : QStringLiteral(".pdf");
    }
    const std::optional<JobNote> job = AskJobNote(tr("Save report"));
    if (!job) return std::nullopt;
    return ReportChoice{path, *job};
}

std::optional<JobNote> ReadingsController::AskJobNote(const QString& title) {
    QDialog dialog(window_);
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout(&dialog);
    auto* customer = new QLineEdit(&dialog);
    auto* vehicle = new QLineEdit(&dialog);
    auto* registration = new QLineEdit(&dialog);
    //: Job note of a report.
    form->addRow(tr("Customer:"), customer);
    //: Job note of a report.
    form->addRow(tr("Vehicle:"), vehicle);
    //: Job note of a report: the vehicle's registration number.
    form->addRow(tr("Registration:"), registration);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return JobNote{customer->text().trimmed().toStdString(),
                   vehicle->text().trimmed().toStdString(),
                   registration->text().trimmed().toStdString()};
}

void ReadingsController::PrintAsk() {
    if (!recorder_.HasReading()) {
        QMessageBox::information(
            //: Dialog title.
            window_, tr("Print"),
            tr("Nothing has been read yet: press \"Start communication\" first."));
        return;
    }
    Reading reading = CurrentReading();
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, window_);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<JobNote> job = AskJobNote(tr("Print"));
    if (!job) return;
    reading.job = *job;
    PrintReport(LayOutReport(reading, QtReportTexts()), printer);
}

void ReadingsController::ShowHistory() {
    if (!historyWindow_) {
        HistoryStore* store = History();
        if (!store) {
            QMessageBox::warning(
                window_, tr("History of readings"),
                //: Message box.
                problem_.isEmpty() ? tr("The history cannot be opened.") : problem_);
            return;
        }
        // A server that did not answer before gets one more try for this window.
        store->NewSession();
        gCatalogue = catalogue_ ? catalogue_() : CatalogueLanguage::kAsSpecified;
        auto* w = new HistoryWindow(*store, DescribeCode, window_);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->SetOpenReport([this](const Reading& reading) { SaveReportFor(reading); });
        historyWindow_ = w;
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void ReadingsController::EditWorkshop() {
    QSettings settings;
    const Workshop current = LoadWorkshop(settings);
    QDialog dialog(window_);
    //: Dialog title: the workshop's header for reports.
    dialog.setWindowTitle(tr("Workshop"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(ToQ(current.name), &dialog);
    auto* address = new QPlainTextEdit(ToQ(current.address), &dialog);
    address->setTabChangesFocus(true);
    //: The workshop's name.
    form->addRow(tr("Name:"), name);
    //: The workshop's address.
    form->addRow(tr("Address:"), address);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    SaveWorkshop(settings, {name->text().trimmed().toStdString(),
                            address->toPlainText().trimmed().toStdString()});
}

}  // namespace vpdiag
