// The window's readings, decided without a toolkit: the reading of the
// dialogue on screen, its pieces recorded to the history of readings, and
// the "Tools" menu's "Save report…", "Print report…" and "History…": when
// they are enabled, the file name offered, the format a file name asks for,
// and what is said when something fails. A window implements ReadingsView
// for its dialogs (the save dialog, the print dialog, the History window)
// and forwards the items' clicks here.
//
// Threads: the observer's calls come on the link thread and only queue the
// event, in order, and ask for a drain through `wake`; the reading and every
// decision live on the UI thread (Drain). The history's writes, and any wait
// for a file or a server, run on the HistoryWorker's thread; its outcomes
// join the same queue. The link thread never waits for the UI thread, a file
// or a database.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/serial_devices.h"
#include "dialogue/observer.h"
#include "history/history_store.h"
#include "history/recorder.h"
#include "i18n/texts.h"
#include "presentation/settings.h"
#include "presentation/view.h"
#include "reading/reading.h"
#include "reading/report_layout.h"

namespace vpdiag {
class HistoryWorker;
}

namespace vpdiag::presentation {

// The formats a report is saved in, by the file name's extension.
enum class ReportFormat { kPdf, kText, kJson };
// The format `path` asks for (.pdf, .txt, .json, any letter case); nullopt
// for any other extension or none.
std::optional<ReportFormat> ReportFormatOf(std::string_view path);
// `path` as SaveReport takes it: as it is when its extension names a format,
// else with the extension of `chosen` (the save dialog's file type) added.
std::string WithReportExtension(std::string path, ReportFormat chosen);
// The file name offered for a reading's report: "vpdiag-report", the pump's
// serial number when it has one, ".pdf"; only letters, digits, '.', '_' and
// '-' (a serial number from the unit may hold anything).
std::string SuggestedReportName(const Reading& reading);

// One file type of a save dialog: its words ("PDF document (*.pdf)") and its
// pattern ("*.pdf").
struct FileType {
    std::string label;
    std::string pattern;
};

// What a save dialog asks. The window's own dialog, modal.
struct SaveQuestion {
    std::string title;
    std::string suggestedName;  // a file name, no folder: the user's documents folder
    std::vector<FileType> types;
    std::size_t chosenType = 0;
};
struct SaveAnswer {
    std::string path;      // UTF-8
    std::size_t type = 0;  // the file type chosen
};

// The dialogs a window shows for the readings. UI thread; texts UTF-8.
class ReadingsView {
  public:
    virtual ~ReadingsView() = default;
    // The system's save dialog; nullopt when the user cancels.
    virtual std::optional<SaveAnswer> AskSavePath(const SaveQuestion& question) = 0;
    // The system's print dialog, then `layout` printed on the printer chosen
    // as the document `docName`. nullopt when the user cancels; else empty
    // on success or the system's reason.
    virtual std::optional<std::string> Print(const ReportLayout& layout,
                                             const std::string& docName) = 0;
    // Shows the History window (made on first use) over `store`, the
    // history as the UI thread reads it.
    virtual void ShowHistory(HistoryStore& store) = 0;
};

class ReadingsPresenter final : public DialogueObserver {
  public:
    // The menu items, by object name, first in the window's "Tools" menu,
    // followed by a separator.
    static constexpr std::string_view kSaveReport = "SaveReport1";
    static constexpr std::string_view kPrint = "Print1";
    static constexpr std::string_view kHistory = "History1";
    static const std::vector<std::string_view>& MenuItems();

    struct Options {
        // Asks the UI thread to call Drain() soon. Any thread; returns at once.
        std::function<void()> wake;
        // The port the session has open (UI thread).
        std::function<std::string()> portName;
        // The serial ports present, for the port's description in the history.
        std::function<std::vector<SerialDevice>()> listDevices;
        // The window's settings: the workshop's header of the reports.
        Settings* settings = nullptr;
        // The history's configuration, read on the history's thread and on
        // the UI thread (each opens its own store). Its `translate` is set
        // here. Null: no history.
        std::function<HistoryConfig()> history;
        std::string toolVersion;
    };

    ReadingsPresenter(View& view, ReadingsView& dialogs, Options options);
    // Runs the history's writes still queued, then ends its thread.
    ~ReadingsPresenter() override;
    ReadingsPresenter(const ReadingsPresenter&) = delete;
    ReadingsPresenter& operator=(const ReadingsPresenter&) = delete;

    // The window's language: the items' texts, the reports' words and the
    // fault descriptions follow it. Sets the items' texts and states.
    void SetLanguage(UiLanguage language);
    UiLanguage Language() const { return language_.load(); }

    // DialogueObserver, on the link thread: each queues its event.
    void Linked() override;
    void IdentificationField(IdentNumber field, const std::string& text) override;
    void IdentificationComplete() override;
    void FaultsRead(const FaultRecords& answer) override;
    void FaultsCleared() override;

    // Applies what is queued. UI thread, when woken.
    void Drain();

    // The handlers of the menu items.
    void SaveReportClick();
    void PrintClick();
    void HistoryClick();
    // Sends what waits for a history server and folds the SQLite log back;
    // the window calls it every minute or so.
    void FlushHistory();

    bool HasReading() const { return recorder_.HasReading(); }
    // The reading on screen as a report has it: descriptions in the window's
    // language, the workshop's header from the settings.
    Reading CurrentReading() const;
    // The history as the UI thread reads it, opened on first use; nullptr
    // when it cannot be (the message has been shown).
    HistoryStore* History();
    // The readings' pieces the history has taken (stored or queued).
    int Recorded() const { return recorded_; }
    // The history's answers to the reading's writes so far (stored, queued
    // or failed).
    int HistoryAnswers() const { return answers_; }
    // The last history problem shown; empty once a write succeeds again.
    const std::string& Problem() const { return problem_; }
    // A fault code's description in `language`, or the report's words for
    // an unknown code.
    static std::string DescribeCode(std::uint8_t code, UiLanguage language);

  private:
    void Post(std::function<void()> step);
    void OnLinked();
    void Written(bool flush, const RecordResult& result);
    void Tell(const std::string& problem);
    void UpdateItems();
    std::string Tr(const char* source) const;
    std::string PortDescription(const std::string& port) const;
    HistoryConfig Config() const;

    View& view_;
    ReadingsView& dialogs_;
    Options options_;
    // Read by the history's thread when it opens the history.
    std::atomic<UiLanguage> language_{UiLanguage::kAsSpecified};
    Recorder recorder_;
    std::unique_ptr<HistoryWorker> writer_;  // the recorder's sink; null: no history
    std::unique_ptr<HistoryStore> store_;    // the reads of the UI thread
    std::string problem_;
    int recorded_ = 0;
    int answers_ = 0;
    std::optional<bool> shownEnabled_;

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool wakePending_ = false;                 // guarded by mutex_
    bool closing_ = false;                     // guarded by mutex_
};

}  // namespace vpdiag::presentation
