#include "presentation/readings_presenter.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "faults/catalogue.h"
#include "history/store_sink.h"
#include "port/port_name.h"
#include "reading/report.h"
#include "reading/report_files.h"
#include "reading/report_texts.h"
#include "settings/settings.h"

namespace vpdiag::presentation {

namespace {

constexpr char kContext[] = "vpdiag::presentation::Readings";

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The extension of a file name, from its last '.' after its last folder
// separator; empty for none.
std::string_view Extension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

constexpr const char* kExtensions[] = {"pdf", "txt", "json"};

}  // namespace

std::optional<ReportFormat> ReportFormatOf(std::string_view path) {
    const std::string ext = Lower(Extension(path));
    for (std::size_t i = 0; i < std::size(kExtensions); ++i)
        if (ext == kExtensions[i]) return static_cast<ReportFormat>(i);
    return std::nullopt;
}

std::string WithReportExtension(std::string path, ReportFormat chosen) {
    if (ReportFormatOf(path)) return path;
    return path + "." + kExtensions[static_cast<std::size_t>(chosen)];
}

std::string SuggestedReportName(const Reading& reading) {
    std::string name = "vpdiag-report";
    // The serial number as the unit sent it, its spaces run together.
    std::string serial;
    bool space = false;
    for (char c : reading.serialNumber) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !serial.empty();
            continue;
        }
        if (space) serial += ' ';
        space = false;
        serial += c;
    }
    if (!serial.empty()) name += "-" + serial;
    // Every run of other characters (a byte of UTF-8 included) becomes one '_'.
    std::string safe;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = std::isalnum(u) && u < 0x80;
        if (keep || c == '.' || c == '_' || c == '-') {
            safe += c;
        } else if (safe.empty() || safe.back() != '_') {
            safe += '_';
        }
    }
    return safe + ".pdf";
}

const std::vector<std::string_view>& ReadingsPresenter::MenuItems() {
    static const std::vector<std::string_view> items{kSaveReport, kPrint, kHistory};
    return items;
}

std::string ReadingsPresenter::DescribeCode(std::uint8_t code, UiLanguage language) {
    const std::string& entry = FaultCatalogueText(code, CatalogueFor(language));
    return entry.empty() ? UnknownFaultText(code, TranslatedReportTexts(language)) : entry;
}

ReadingsPresenter::ReadingsPresenter(View& view, ReadingsView& dialogs, Options options)
    : view_(view),
      dialogs_(dialogs),
      options_(std::move(options)),
      recorder_([this](std::uint8_t code) { return DescribeCode(code, language_); }, nullptr,
                Recorder::Mode::kAsCompleted) {
    if (options_.history) {
        writer_ = std::make_unique<HistoryWorker>(
            // On the history's thread: queued for the UI thread, in order.
            [this](HistoryWorker::Job job, const RecordResult& result) {
                Post([this, job, result] { Written(job == HistoryWorker::Job::kFlush, result); });
            },
            [this] { return Config(); });
        recorder_.SetSink(writer_.get());
    }
}

ReadingsPresenter::~ReadingsPresenter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    writer_.reset();
}

HistoryConfig ReadingsPresenter::Config() const {
    HistoryConfig config = options_.history();
    // The language as it is when the history opens (either thread).
    const UiLanguage language = language_;
    config.translate = [language](const char* context, const char* source) {
        return TrIn(language, context, source);
    };
    return config;
}

std::string ReadingsPresenter::Tr(const char* source) const {
    return TrIn(language_, kContext, source);
}

void ReadingsPresenter::SetLanguage(UiLanguage language) {
    language_ = language;
    //: Menu item: the current reading as PDF, text or JSON.
    view_.SetText(kSaveReport,
                  Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Save report…")));
    //: Menu item: prints the current reading's report.
    view_.SetText(kPrint,
                  Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Print report…")));
    //: Menu item: opens the history of readings.
    view_.SetText(kHistory,
                  Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "History…")));
    UpdateItems();
}

void ReadingsPresenter::UpdateItems() {
    // The report needs a reading; the history is there before any.
    const bool enabled = recorder_.HasReading();
    if (shownEnabled_ != enabled) {
        view_.SetEnabled(kSaveReport, enabled);
        view_.SetEnabled(kPrint, enabled);
        shownEnabled_ = enabled;
    }
}

// ---- From the link thread ----------------------------------------------------

void ReadingsPresenter::Post(std::function<void()> step) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return;
        queue_.push_back(std::move(step));
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake && options_.wake) options_.wake();
}

void ReadingsPresenter::Linked() {
    Post([this] { OnLinked(); });
}

void ReadingsPresenter::IdentificationField(IdentNumber field, const std::string& text) {
    const WallClock::time_point at = WallClock::now();
    Post([this, field, text, at] { recorder_.Field(field, text, at); });
}

void ReadingsPresenter::IdentificationComplete() {
    const WallClock::time_point at = WallClock::now();
    Post([this, at] { recorder_.IdentificationComplete(at); });
}

void ReadingsPresenter::FaultsRead(const FaultRecords& answer) {
    const WallClock::time_point at = WallClock::now();
    Post([this, answer, at] { recorder_.FaultsRead(answer, at); });
}

void ReadingsPresenter::FaultsCleared() {
    const WallClock::time_point at = WallClock::now();
    Post([this, at] { recorder_.Cleared(at); });
}

void ReadingsPresenter::Drain() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakePending_ = false;
    }
    // One step at a time: a message box a step shows runs a message loop,
    // and a drain inside it takes the steps after this one, in order.
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) break;
            step = std::move(queue_.front());
            queue_.pop_front();
        }
        step();
        UpdateItems();
    }
}

// ---- On the UI thread --------------------------------------------------------

void ReadingsPresenter::OnLinked() {
    const std::string port = options_.portName ? options_.portName() : std::string();
    // The recorder tells the history of the new dialogue too.
    recorder_.Linked(port, PortDescription(port), options_.toolVersion, WallClock::now());
}

std::string ReadingsPresenter::PortDescription(const std::string& port) const {
    const PortTarget target = ResolvePortName(port);
    //: Description of the port "Demo" in reports and the history.
    if (target.kind == PortTarget::Kind::kDemo)
        return Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Built-in demo unit"));
    if (!options_.listDevices) return {};
    for (const SerialDevice& device : options_.listDevices()) {
        if (Lower(device.path) == Lower(port) ||
            (!target.devicePath.empty() && device.path == target.devicePath))
            return device.description;
    }
    return {};
}

void ReadingsPresenter::Written(bool flush, const RecordResult& result) {
    if (result.status == RecordResult::Stored) {
        problem_.clear();
    } else if (result.status == RecordResult::Queued) {
        Tell(result.message);  // kept on this computer: it says so itself
    } else {
        //: Message box; %1 says why.
        Tell(ArgText(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings",
                                              "The reading is not in the history:\n%1")),
                     result.message));
    }
    if (flush) return;
    ++answers_;
    if (result.status != RecordResult::Failed) ++recorded_;
}

void ReadingsPresenter::Tell(const std::string& problem) {
    // Once per problem: the mechanic goes on reading the pump, the reading
    // stays on screen and can still be saved as a report.
    if (problem.empty() || problem == problem_) return;
    problem_ = problem;
    //: Title of the history's message boxes.
    view_.ShowMessage(
        MessageKind::kWarning,
        Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "History of readings")),
        problem);
}

void ReadingsPresenter::FlushHistory() {
    if (writer_) writer_->Flush();
}

HistoryStore* ReadingsPresenter::History() {
    if (store_ || !options_.history) return store_.get();
    std::string message;
    store_ = HistoryStore::Open(Config(), &message);
    if (!store_) {
        Tell(ArgText(Tr("The reading is not in the history:\n%1"), message));
    } else if (!message.empty()) {
        Tell(message);  // a server that cannot be reached: readings queued
    }
    return store_.get();
}

Reading ReadingsPresenter::CurrentReading() const {
    Reading reading = recorder_.Current();
    if (reading.faults) {
        for (Fault& f : *reading.faults) f.description = DescribeCode(f.code, language_);
    }
    if (options_.settings) {
        reading.workshop.name = options_.settings->Get(keys::kWorkshopName).value_or("");
        reading.workshop.address = options_.settings->Get(keys::kWorkshopAddress).value_or("");
    }
    return reading;
}

void ReadingsPresenter::SaveReportClick() {
    //: Dialog title.
    const std::string title =
        Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Save report"));
    if (!recorder_.HasReading()) {
        view_.ShowMessage(MessageKind::kInformation, title,
                          //: Message box before any reading.
                          Tr(VPDIAG_TRANSLATE_NOOP(
                              "vpdiag::presentation::Readings",
                              "Nothing has been read yet: press \"Start communication\" first.")));
        return;
    }
    const Reading reading = CurrentReading();
    SaveQuestion question;
    question.title = title;
    question.suggestedName = SuggestedReportName(reading);
    //: File type in the save dialog; keep the pattern.
    question.types = {
        {Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "PDF document (*.pdf)")),
         "*.pdf"},
        //: File type in the save dialog; keep the pattern.
        {Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Plain text (*.txt)")),
         "*.txt"},
        //: File type in the save dialog; keep the pattern.
        {Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "JSON (*.json)")), "*.json"}};
    const std::optional<SaveAnswer> answer = dialogs_.AskSavePath(question);
    if (!answer || answer->path.empty()) return;
    const ReportFormat chosen =
        static_cast<ReportFormat>(std::min<std::size_t>(answer->type, question.types.size() - 1));
    const std::string path = WithReportExtension(answer->path, chosen);
    const std::string error = SaveReport(reading, path, TranslatedReportTexts(language_));
    if (!error.empty()) view_.ShowMessage(MessageKind::kWarning, title, error);
}

void ReadingsPresenter::PrintClick() {
    //: Dialog title.
    const std::string title =
        Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings", "Print report"));
    if (!recorder_.HasReading()) {
        view_.ShowMessage(MessageKind::kInformation, title,
                          Tr("Nothing has been read yet: press \"Start communication\" first."));
        return;
    }
    const Reading reading = CurrentReading();
    std::string docName = "vpdiag-report";
    if (!reading.serialNumber.empty()) docName += " " + reading.serialNumber;
    const std::optional<std::string> error =
        dialogs_.Print(LayOutReport(reading, TranslatedReportTexts(language_)), docName);
    if (error && !error->empty()) view_.ShowMessage(MessageKind::kWarning, title, *error);
}

void ReadingsPresenter::HistoryClick() {
    HistoryStore* store = History();
    if (!store) {
        //: Message box.
        const std::string why = problem_.empty()
                                    ? Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::presentation::Readings",
                                                               "The history cannot be opened."))
                                    : problem_;
        view_.ShowMessage(MessageKind::kWarning, Tr("History of readings"), why);
        return;
    }
    // A server that did not answer before gets one more try for this window.
    store->NewSession();
    dialogs_.ShowHistory(*store);
}

}  // namespace vpdiag::presentation
