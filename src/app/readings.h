// The window's readings: the current reading built from what the dialogue
// tells its observer, each completed piece written to the history, and the
// "Tools" menu's "Save report…", "Print…", "History…" and "Workshop…".
//
// Threads: the observer's calls come on the link thread and only post the
// event, in order, to the UI thread; the reading, the history and every
// dialog live on the UI thread. A history that cannot be opened or written
// shows a message that does not block, and the dialogue goes on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/observer.h"
#include "faults/catalogue.h"
#include "reading/assembly.h"
#include "reading/reading.h"

class QAction;
class QMenuBar;
class QMessageBox;
class QTimer;
class QWidget;

namespace vpdiag {

class HistoryStore;
class HistoryWindow;

class ReadingsController : public QObject, public DialogueObserver {
    Q_OBJECT
  public:
    // Where a report goes and the job it belongs to.
    struct ReportChoice {
        QString path;  // the format by its extension: .pdf, .txt or .json
        JobNote job;
    };
    // Asks for both; nullopt when the user cancels.
    using ReportChooser = std::function<std::optional<ReportChoice>(const Reading&)>;

    // `window` parents the dialogs; `portName` tells the port the session has
    // open, `catalogue` the language of the fault descriptions on screen.
    ReadingsController(QWidget* window, std::function<std::string()> portName,
                       std::function<CatalogueLanguage()> catalogue = {});
    ~ReadingsController() override;

    // The entries first in the "Tools" menu (object name Tools1), which is
    // made after "Помощь" when the menu bar has none.
    void InstallMenu(QMenuBar* bar);

    // DialogueObserver, on the link thread: each posts its event and returns.
    void Linked() override;
    void IdentificationField(IdentNumber field, const std::string& text) override;
    void IdentificationComplete() override;
    void FaultsRead(const FaultRecords& answer) override;
    void FaultsCleared() override;

    // The reading on screen, with the workshop's header from the settings.
    Reading CurrentReading() const;
    bool HasReading() const { return assembly_.HasReading(); }
    // The reading as built so far, without descriptions or the workshop.
    const Reading& Current() const { return assembly_.Current(); }
    // The history, opened on first use; nullptr when it cannot be (the
    // message has been shown).
    HistoryStore* History();
    // The last history problem shown; empty once a write succeeds again.
    const QString& Problem() const { return problem_; }
    // Replaces the file and job-note dialogs (the tests, the command line).
    void SetReportChooser(ReportChooser chooser) { chooser_ = std::move(chooser); }

  public slots:
    void SaveReportAsk();  // "Save report…"
    void PrintAsk();       // "Print…"
    void ShowHistory();    // "History…"
    void EditWorkshop();   // "Workshop…"
    // Sends what waits for the server and folds the SQLite log back.
    void FlushHistory();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // A piece of the reading went to the history (stored or queued).
    void Recorded();
    // The reading on screen changed (a new dialogue, a fault answer).
    void ReadingChanged();

  private:
    void Post(std::function<void()> step);
    void Retranslate();
    // The fault descriptions in the language the window shows now.
    void Describe(Reading& reading) const;
    void OnLinked();
    void Record(ReadingAssembly::Completed completed);
    void Tell(const QString& problem);
    static QString NotStored(const QString& why);
    void SaveReportFor(Reading reading);
    std::optional<ReportChoice> AskReport(const Reading& reading);
    std::optional<JobNote> AskJobNote(const QString& title);
    QString PortDescription(const std::string& port) const;

    QWidget* window_;
    std::function<std::string()> portName_;
    std::function<CatalogueLanguage()> catalogue_;
    QAction* saveReport_ = nullptr;
    QAction* print_ = nullptr;
    QAction* history_ = nullptr;
    QAction* workshop_ = nullptr;
    ReadingAssembly assembly_;
    std::string sessionKey_;  // one per dialogue: its rows belong together
    std::unique_ptr<HistoryStore> store_;
    QString problem_;
    QPointer<QMessageBox> problemBox_;
    QPointer<HistoryWindow> historyWindow_;
    QTimer* flushTimer_;
    ReportChooser chooser_;
};

}  // namespace vpdiag
