#include "cli/cli_runner.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cli/cli_text.h"
#include "cli/output.h"
#include "kline/port_file.h"
#include "version/version.h"

namespace vpdiag::cli {

namespace {

// The context the runner's texts are translated in.
constexpr char kContext[] = "vpdiag::cli::Runner";

// How often the monitor tries again to write to an output that took nothing.
constexpr std::chrono::milliseconds kMonitorRetry{20};

// A trace file must be a file: a FIFO would hold the open until a reader
// came, deaf to the time-out and to Ctrl-C; a device is no place for it.
std::string TraceFileRefused(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (std::filesystem::is_regular_file(status)) return {};
    return "not a regular file";
}

// The extension of a report's file name, in lower case.
std::string ReportExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// A fault code's description for the reading: the catalogue's entry in
// the chosen language, or the code named as unknown.
std::string Runner::Describe(std::uint8_t code) const {
    std::string entry = FaultCatalogueText(code, options_.language);
    if (!entry.empty()) return entry;
    return UnknownFaultText(code, extras_.reportTexts ? extras_.reportTexts() : ReportTexts{});
}

// A report this build cannot write at all. Other names are left to the
// report's own check, which names the formats.
bool Runner::ReportFormatMissing() const {
    if (!extras_.saveReport) return true;
    const std::string ext = ReportExtension(options_.reportFile);
    if (ext != "pdf" && ext != "txt" && ext != "json") return false;
    const auto& have = extras_.reportExtensions;
    return std::find(have.begin(), have.end(), ext) == have.end();
}

// The history's work: run on a thread of its own, handed back to the loop.
struct Runner::HistoryJob {
    std::string error;
    std::string notice;
};

Runner::Runner(Options options, TransportFactory factory, Streams streams, Extras extras,
               EventLoop& loop, std::function<void(int)> finished)
    : options_(std::move(options)),
      factory_(std::move(factory)),
      streams_(streams),
      extras_(std::move(extras)),
      loop_(loop),
      finished_(std::move(finished)),
      display_(loop, [this](Timer t) { OnTimerTick(t); }),
      deadline_(loop,
                [this] {
                    if (step_ == Step::kDone) {
                        // The history's time is up.
                        if (!history_) return;
                        abandoned_ = true;
                        history_.reset();
                        Error(Tr(VPDIAG_TRANSLATE_NOOP(
                            "vpdiag::cli::Runner",
                            "The history did not answer in time; the reading was not recorded.")));
                        Conclude(historyCode_ == kExitNoFaults || historyCode_ == kExitFaultsStored
                                     ? kExitUsage
                                     : historyCode_);
                        return;
                    }
                    //: %1: the time-out in seconds (--timeout).
                    Finish(kExitNoAnswer,
                           Arg(Tr(VPDIAG_TRANSLATE_NOOP(
                                   "vpdiag::cli::Runner",
                                   "No answer from the unit within the time-out (%1 s).")),
                               std::to_string(options_.timeoutSeconds)));
                }),
      monitorRetry_(loop, [this] { DrainMonitor(); }),
      reading_([this](std::uint8_t code) { return Describe(code); }, nullptr,
               Recorder::Mode::kAtFinish) {}

Runner::~Runner() {
    // The port's thread calls the observer: it ends before this does.
    session_.reset();
    if (recorder_) recorder_->Stop();
}

std::string Runner::Tr(const char* source) const {
    return extras_.translate ? extras_.translate(kContext, source) : std::string(source);
}

void Runner::Start() {
    loop_.Post([this] { Begin(); });
}

void Runner::Interrupt() {
    loop_.Post([this] { OnInterrupt(); });
}

void Runner::OnInterrupt() {
    if (step_ == Step::kDone) {
        // Ctrl-C while the history is being written: it is left behind.
        if (!history_) return;
        abandoned_ = true;
        history_.reset();
        Error(Tr(VPDIAG_TRANSLATE_NOOP(
            "vpdiag::cli::Runner", "Interrupted; the reading was not recorded in the history.")));
        Conclude(kExitInterrupted);
        return;
    }
    Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Interrupted")));
    Finish(kExitInterrupted);
}

template <class F>
bool Runner::Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        // The port's fixed texts in the chosen language, as the window's box.
        Finish(kExitPortError, vpdiag::ErrorBoxText(e, extras_.errorTranslator));
        return false;
    }
}

void Runner::Begin() {
    result_.started = WallClock::now();
    // The time-out holds from the start: nothing opened below may outlast it.
    deadline_.Start(std::chrono::seconds(options_.timeoutSeconds), true);
    if (options_.port) {
        result_.port = *options_.port;
    } else if (const std::optional<std::string> text = ReadPortFile()) {
        result_.port = FirstLine(*text);
    }

    if (!options_.reportFile.empty() && ReportFormatMissing()) {
        //: %1: the report's format (PDF, JSON) this build cannot write.
        Finish(kExitUsage,
               Arg(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner",
                                            "Cannot write the report: this vpdiag-cli was built "
                                            "without %1 reports (it writes plain text, .txt).")),
                   ReportExtension(options_.reportFile) == "json" ? "JSON" : "PDF"));
        return;
    }
    if (options_.record && !extras_.record) {
        Finish(kExitUsage, Tr(VPDIAG_TRANSLATE_NOOP(
                               "vpdiag::cli::Runner",
                               "Cannot record the reading: this vpdiag-cli was built without "
                               "the history of readings.")));
        return;
    }

    const bool monitor = options_.command == Command::kMonitor;
    if (!options_.traceFile.empty() || monitor) {
        trace::WriterOptions w;
        w.toFile = !options_.traceFile.empty();
        w.file = options_.traceFile;
        w.port = result_.port;
        std::string refused = w.toFile ? TraceFileRefused(w.file) : std::string();
        if (refused.empty()) {
            recorder_ = std::make_unique<trace::Recorder>(w);
            if (monitor) {
                monitor_ = std::make_unique<MonitorPrinter>(
                    options_.json, [this] { loop_.Post([this] { DrainMonitor(); }); });
                recorder_->TraceWriter().AddListener(
                    [m = monitor_.get()](const std::vector<trace::Line>& lines) {
                        m->OnTraceLines(lines);
                    });
            }
            try {
                recorder_->Start();
            } catch (const std::exception& e) {
                recorder_.reset();
                refused = e.what();
            }
        }
        if (!refused.empty()) {
            //: %1: why, as the system says it.
            Finish(kExitUsage, Arg(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner",
                                                            "Cannot write the trace file: %1")),
                                   refused));
            return;
        }
    }

    Session::Options so;
    so.realtime = true;  // as the window: a late complement loses the dialogue
    so.observer = this;
    so.trace = recorder_ ? &recorder_->TraceSink() : nullptr;
    session_ = std::make_unique<Session>(display_, SystemClock(), factory_, so);

    //: Progress; %1 is the port's name.
    Progress(
        Arg(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Opening the port %1")), result_.port));
    if (!Guarded([&] { session_->Start(options_.port); })) return;
    result_.port = session_->Port().Port();
    Wake();
}

// "Start communication": the wake-up, then the watchdog runs.
void Runner::Wake() {
    step_ = Step::kLinking;
    fieldsSeen_ = 0;
    watchdogTicks_ = 0;
    Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Waking the unit")));
    if (!Guarded([&] { session_->StartCommunication(); })) return;
    if (step_ == Step::kLinking)
        Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Waiting for the unit")));
}

void Runner::Linked() {
    loop_.Post([this] {
        if (step_ == Step::kDone) return;
        linked_ = true;
        if (step_ == Step::kLinking) step_ = Step::kIdentifying;
        reading_.Linked(result_.port, {}, Version(), WallClock::now());
        Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Linked")));
    });
}

void Runner::IdentificationField(IdentNumber field, const std::string& text) {
    loop_.Post([this, field, text] {
        reading_.Field(field, text, WallClock::now());
        switch (field) {
            case IdentNumber::kOriginal:
                result_.originalNumber = text;
                fieldsSeen_ |= 1;
                break;
            case IdentNumber::kSerial:
                result_.serialNumber = text;
                fieldsSeen_ |= 2;
                break;
            case IdentNumber::kId:
                result_.idNumber = text;
                fieldsSeen_ |= 4;
                break;
            case IdentNumber::kBosch:
                result_.boschNumber = text;
                fieldsSeen_ |= 8;
                break;
        }
    });
}

void Runner::IdentificationComplete() {
    loop_.Post([this] { OnIdentified(); });
}

void Runner::FaultsRead(const FaultRecords& answer) {
    loop_.Post([this, answer] { OnFaults(answer); });
}

void Runner::FaultsCleared() {
    loop_.Post([this] { OnCleared(); });
}

void Runner::BlockSent() {}

void Runner::OnIdentified() {
    if (step_ == Step::kDone || result_.identified) return;
    // A unit that offers its synchronisation by itself (on a pseudo-terminal,
    // or one already awake) may have begun its dialogue inside the wake-up:
    // its first blocks then went by unshown. Press "Start communication"
    // again, as the mechanic would, a few times at most.
    if (fieldsSeen_ != 0xF && incompleteWakes_ < 3) {
        ++incompleteWakes_;
        Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner",
                                          "Identification incomplete; waking the unit again")));
        Wake();
        return;
    }
    result_.identified = true;
    result_.identifiedAt = WallClock::now();
    reading_.IdentificationComplete(result_.identifiedAt);
    Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Identification read")));
    switch (options_.command) {
        case Command::kIdentify:
            Finish(kExitNoFaults);
            return;
        case Command::kFaults:
        case Command::kClear:
            step_ = Step::kReading;
            Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Reading the fault codes")));
            Guarded([&] { session_->CheckForErrors(); });
            return;
        case Command::kMonitor:
            // Watching goes on until Ctrl-C; only silence ends it now.
            deadline_.Stop();
            step_ = Step::kMonitoring;
            if (monitorOutputError_ != 0) MonitorOutputFailed();
            return;
        default:
            return;
    }
}

// The answer is cut; the window shows the hints 50 ms later, when Timer2
// fires, and only then takes the next request.
void Runner::OnFaults(const FaultRecords& answer) {
    if (step_ != Step::kReading && step_ != Step::kConfirming) return;
    pendingRecords_ = answer;
}

void Runner::OnFaultDisplay() {
    if (!pendingRecords_) return;
    FaultAnswer answer =
        MakeFaultAnswer(*pendingRecords_, options_.language,
                        extras_.reportTexts ? extras_.reportTexts() : ReportTexts{});
    answer.at = WallClock::now();
    reading_.FaultsRead(*pendingRecords_, answer.at);
    pendingRecords_.reset();
    if (step_ == Step::kReading) {
        result_.faults = std::move(answer);
        if (options_.command == Command::kClear) {
            step_ = Step::kClearing;
            Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Clearing the fault memory")));
            Guarded([&] { session_->ClearErrors(); });
            return;
        }
        Finish(ExitCodeFor(result_));
    } else if (step_ == Step::kConfirming) {
        result_.afterClear = std::move(answer);
        Finish(ExitCodeFor(result_));
    }
}

// The block carrying the clear went out; a new request reads what is left.
void Runner::OnCleared() {
    if (step_ != Step::kClearing) return;
    result_.clearedAt = WallClock::now();
    reading_.Cleared(*result_.clearedAt);
    step_ = Step::kConfirming;
    Progress(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Reading the fault codes again")));
    Guarded([&] { session_->CheckForErrors(); });
}

void Runner::OnTimerTick(Timer t) {
    if (step_ == Step::kDone) return;
    if (t == Timer::timer1) {
        ++watchdogTicks_;
        bool stalled = false;
        if (!Guarded([&] { stalled = session_->WatchdogTick(); })) return;
        if (stalled) OnStalled();
    } else {
        if (!Guarded([&] { session_->FaultDisplayTick(); })) return;
        OnFaultDisplay();
    }
}

// The watchdog found the block counter still: the dialogue has stopped.
void Runner::OnStalled() {
    if (!result_.identified && watchdogTicks_ == 1) {
        // The first tick after a wake-up compares the counter with 0, and a
        // unit that never answers leaves 0x61 there: a counter found still
        // now is the 0 of the unit's first block, which is coming in. The
        // window gives "Start communication" back at that tick; we watch on.
        display_.SwitchTimer(Timer::timer1, true);
        return;
    }
    if (!result_.identified) {
        // No identification yet (the unit may still be powering up, or its
        // dialogue broke off before): wake it again, as the mechanic presses
        // "Start communication" again, until the time-out.
        Progress(
            Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "No answer; waking the unit again")));
        Wake();
        return;
    }
    Finish(kExitNoAnswer,
           Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "The unit fell silent.")));
}

// On the loop: the monitor's lines, as far as the output takes them now.
void Runner::DrainMonitor() {
    if (!monitor_ || monitorOutputError_ != 0 || step_ == Step::kDone) return;
    int error = 0;
    switch (monitor_->Drain(streams_.out, &error)) {
        case MonitorPrinter::Drained::kAll:
            return;
        case MonitorPrinter::Drained::kPending:
            if (step_ != Step::kDone && !monitorRetry_.Active())
                monitorRetry_.Start(kMonitorRetry, true);
            return;
        case MonitorPrinter::Drained::kFailed:
            // The reader is gone (`monitor | head -3`): what the unit said
            // is still worth its report and its history, so the
            // identification is awaited, within the time-out, before the
            // command ends.
            monitorOutputError_ = error;
            if (result_.identified || step_ == Step::kMonitoring) MonitorOutputFailed();
            return;
    }
}

// Finish says why: the output's error.
void Runner::MonitorOutputFailed() { Finish(kExitUsage); }

void Runner::Finish(int code, const std::string& message) {
    if (step_ == Step::kDone) return;
    step_ = Step::kDone;
    deadline_.Stop();
    monitorRetry_.Stop();
    display_.StopAll();
    if (session_) {
        try {
            session_->ClosePort();
        } catch (const std::exception&) {
            // The device is closed all the same.
        }
    }
    // After the port: no record can come in behind the trace's last line.
    const std::error_code traceError = recorder_ ? recorder_->Stop() : std::error_code();
    result_.finished = WallClock::now();

    if (!message.empty()) Error(message);

    const bool done = code == kExitNoFaults || code == kExitFaultsStored;
    if (traceError) {
        // A trace cut short (a full disk) is no trace to rely on.
        //: %1: why, as the system says it.
        Error(
            Arg(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Cannot write the trace file: %1")),
                traceError.message()));
        if (done) code = kExitUsage;
    }
    bool outputFailed = false;
    int outputError = 0;
    if (monitorOutputError_ != 0) {
        outputFailed = true;
        outputError = monitorOutputError_;
    } else if (monitor_) {
        // What the output takes now; the rest is not waited for.
        const MonitorPrinter::Drained drained = monitor_->Drain(streams_.out, &outputError);
        outputFailed = drained == MonitorPrinter::Drained::kFailed;
        if (const std::size_t dropped = monitor_->Dropped(); dropped > 0)
            //: %1: how many blocks; the monitor's output was not read fast enough.
            Error(Arg(Tr(VPDIAG_TRANSLATE_NOOP(
                          "vpdiag::cli::Runner",
                          "%1 blocks were not printed: the output did not keep up.")),
                      std::to_string(dropped)));
    }
    errno = 0;
    if (done && options_.command != Command::kMonitor) {
        const std::string out = options_.json ? ResultJson(result_) : ResultText(result_, Texts());
        if (!WriteText(streams_.out, out) && !outputFailed) {
            outputFailed = true;
            outputError = errno;
        }
    }
    if (!outputFailed && (std::fflush(streams_.out) != 0 || std::ferror(streams_.out))) {
        outputFailed = true;
        outputError = errno;
    }
    if (outputFailed) {
        //: %1: why, as the system says it.
        Error(Arg(Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Cannot write the output: %1")),
                  outputError ? std::strerror(outputError) : "?"));
        if (done) code = kExitUsage;
    }

    // What was read is kept, also when the dialogue ended early.
    const bool readSomething = result_.identified || result_.faults;
    if (!options_.reportFile.empty() && readSomething && extras_.saveReport) {
        const std::string error =
            extras_.saveReport(ToReading(result_, Version()), options_.reportFile);
        if (!error.empty()) {
            Error(error);
            if (done) code = kExitUsage;
        }
    }
    if (options_.record && !reading_.Pending().empty() && extras_.record) {
        Record(code);
        return;
    }
    Conclude(code);
}

// The history may wait on a server: its work runs on a thread of its own,
// bounded by the time-out and by Ctrl-C. Left behind, it is abandoned.
void Runner::Record(int code) {
    historyCode_ = code;
    history_ = std::make_shared<HistoryJob>();
    std::weak_ptr<HistoryJob> watch = history_;
    deadline_.Start(std::chrono::seconds(options_.timeoutSeconds), true);
    std::thread([this, job = history_, watch, record = extras_.record,
                 events = reading_.Pending()]() mutable {
        job->error = record(std::move(events), &job->notice);
        loop_.Post([this, watch] {
            const std::shared_ptr<HistoryJob> done = watch.lock();
            if (!done || done != history_) return;  // abandoned meanwhile
            history_.reset();
            deadline_.Stop();
            int code = historyCode_;
            if (!done->notice.empty()) Error(done->notice);
            if (!done->error.empty()) {
                Error(done->error);
                if (code == kExitNoFaults || code == kExitFaultsStored) code = kExitUsage;
            }
            Conclude(code);
        });
    }).detach();
}

void Runner::Conclude(int code) {
    if (exitCode_) return;
    std::fflush(streams_.err);
    exitCode_ = code;
    if (finished_) finished_(code);
}

void Runner::Error(const std::string& message) {
    WriteText(streams_.err, "vpdiag-cli: " + message + "\n");
}

// The plain result's words in the installed language: the captions and
// "Errors not found" as the report (and the window) say them.
OutputTexts Runner::Texts() const {
    const ReportTexts report = extras_.reportTexts ? extras_.reportTexts() : ReportTexts{};
    OutputTexts texts;
    texts.identCaptions = report.identCaptions;
    texts.noneFound = report.noneFound;
    //: After "clear --yes": the read that followed found no faults.
    texts.clearedNone =
        Tr(VPDIAG_TRANSLATE_NOOP("vpdiag::cli::Runner", "Cleared: the unit holds no faults now"));
    //: After "clear --yes": followed by the faults the unit holds again.
    texts.clearedAgain = Tr(VPDIAG_TRANSLATE_NOOP(
        "vpdiag::cli::Runner", "Cleared, but the unit holds these faults again:"));
    return texts;
}

void Runner::Progress(const std::string& text) {
    if (!streams_.progress) return;
    WriteText(streams_.err, text + "\n");
    std::fflush(streams_.err);
}

}  // namespace vpdiag::cli
