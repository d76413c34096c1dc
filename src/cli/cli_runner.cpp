#include "cli/cli_runner.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <csignal>

#include "app/translations.h"
#include "cli/cli_history.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "reading/report_qt.h"
#include "version/version.h"

namespace vpdiag::cli {

namespace {

// The runner's texts are tr() calls in its own members, so that lupdate
// finds them (context vpdiag::cli::Runner) and they follow the language.
std::string Utf8(const QString& text) { return text.toStdString(); }

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", static_cast<unsigned>(v));
        out += b;
    }
    return out;
}

// The first line of port.ini, as the session read it.
std::string PortFileName() {
    QFile file(QString::fromLatin1(kPortFile));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return FirstLine(file.readAll().toStdString());
}

}  // namespace

Runner::Runner(Options options, TransportFactory factory, Streams streams, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      factory_(std::move(factory)),
      streams_(streams),
      display_([this](Timer t) { OnTimerTick(t); }, [this](Timer t) { OnTimerStopped(t); }) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        //: %1: the time-out in seconds (--timeout).
        Finish(kExitNoAnswer, Utf8(tr("No answer from the unit within the time-out (%1 s).")
                                       .arg(options_.timeoutSeconds)));
    });
}

Runner::~Runner() {
    // The port's thread calls the observer: it ends before this does.
    session_.reset();
    if (recorder_) recorder_->Stop();
}

void Runner::WatchSignals(int signalFd) {
    signalFd_ = signalFd;
    signals_ = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
    connect(signals_.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info;
        if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
        Interrupt();
    });
}

void Runner::Start() {
    QMetaObject::invokeMethod(
        this, [this] { Begin(); }, Qt::QueuedConnection);
}

void Runner::Interrupt() {
    if (step_ == Step::kDone) return;
    Progress(Utf8(tr("Interrupted")));
    Finish(kExitInterrupted);
}

template <class F>
bool Runner::Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        // The port's fixed texts in the chosen language, as the window's box.
        Finish(kExitPortError, vpdiag::ErrorBoxText(e, ErrorTranslator()));
        return false;
    }
}

void Runner::Begin() {
    result_.started = WallClock::now();
    result_.port = options_.port ? *options_.port : PortFileName();

    const bool monitor = options_.command == Command::kMonitor;
    if (!options_.traceFile.empty() || monitor) {
        trace::WriterOptions w;
        w.toFile = !options_.traceFile.empty();
        w.file = options_.traceFile;
        w.port = result_.port;
        recorder_ = std::make_unique<trace::Recorder>(w);
        if (monitor)
            recorder_->TraceWriter().AddListener(
                [this](const std::vector<trace::Line>& lines) { OnTraceLines(lines); });
        try {
            recorder_->Start();
        } catch (const std::exception& e) {
            recorder_.reset();
            //: %1: why, as the system says it.
            Finish(kExitUsage,
                   Utf8(tr("Cannot write the trace file: %1").arg(QString::fromUtf8(e.what()))));
            return;
        }
    }

    Session::Options so;
    so.realtime = true;  // as the window: a late complement loses the dialogue
    so.observer = this;
    so.trace = recorder_ ? &recorder_->TraceSink() : nullptr;
    session_ = std::make_unique<Session>(display_, SystemClock(), factory_, so);

    deadline_.start(options_.timeoutSeconds * 1000);
    //: Progress; %1 is the port's name.
    Progress(Utf8(tr("Opening the port %1").arg(QString::fromStdString(result_.port))));
    const bool opened = Guarded([&] {
        if (options_.port) {
            // What start-up does before it opens the port named in port.ini.
            session_->State().PendingBlock.Set(kTitleAck);
            session_->State().BlockCounter = 0;
            session_->OpenPortNamed(*options_.port);
            session_->State().SyncWindow.SetCount(3);
            session_->State().FaultMode = false;
        } else {
            session_->Create();
            result_.port = PortFileName();
        }
    });
    if (!opened) return;
    Wake();
}

// "Start communication": the wake-up, then the watchdog runs.
void Runner::Wake() {
    step_ = Step::kLinking;
    fieldsSeen_ = 0;
    watchdogTicks_ = 0;
    Progress(Utf8(tr("Waking the unit")));
    if (!Guarded([&] { session_->StartCommunication(); })) return;
    if (step_ == Step::kLinking) Progress(Utf8(tr("Waiting for the unit")));
}

void Runner::Linked() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (step_ == Step::kDone) return;
            linked_ = true;
            if (step_ == Step::kLinking) step_ = Step::kIdentifying;
            Progress(Utf8(tr("Linked")));
        },
        Qt::QueuedConnection);
}

void Runner::IdentificationField(IdentNumber field, const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, field, text] {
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
        },
        Qt::QueuedConnection);
}

void Runner::IdentificationComplete() {
    QMetaObject::invokeMethod(
        this, [this] { OnIdentified(); }, Qt::QueuedConnection);
}

void Runner::FaultsRead(const FaultRecords& answer) {
    std::vector<std::pair<std::uint8_t, int>> records;
    for (const ShownFault& f : answer.shown) records.emplace_back(f.code, f.count);
    const bool noneFound = answer.noneFound;
    QMetaObject::invokeMethod(
        this, [this, records, noneFound] { OnFaults(records, noneFound); }, Qt::QueuedConnection);
}

void Runner::FaultsCleared() {
    QMetaObject::invokeMethod(
        this, [this] { OnCleared(); }, Qt::QueuedConnection);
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
        Progress(Utf8(tr("Identification incomplete; waking the unit again")));
        Wake();
        return;
    }
    result_.identified = true;
    result_.identifiedAt = WallClock::now();
    Progress(Utf8(tr("Identification read")));
    switch (options_.command) {
        case Command::kIdentify:
            Finish(kExitNoFaults);
            return;
        case Command::kFaults:
        case Command::kClear:
            step_ = Step::kReading;
            Progress(Utf8(tr("Reading the fault codes")));
            Guarded([&] { session_->CheckForErrors(); });
            return;
        case Command::kMonitor:
            // Watching goes on until Ctrl-C; only silence ends it now.
            deadline_.stop();
            step_ = Step::kMonitoring;
            return;
        default:
            return;
    }
}

// The answer is cut; the window shows the hints 50 ms later, when Timer2
// fires, and only then takes the next request.
void Runner::OnFaults(std::vector<std::pair<std::uint8_t, int>> records, bool noneFound) {
    if (step_ != Step::kReading && step_ != Step::kConfirming) return;
    pendingRecords_ = std::move(records);
    pendingNoneFound_ = noneFound;
}

void Runner::OnFaultDisplay() {
    if (!pendingRecords_) return;
    FaultAnswer answer = MakeFaultAnswer(*pendingRecords_, pendingNoneFound_, options_.language);
    answer.at = WallClock::now();
    pendingRecords_.reset();
    if (step_ == Step::kReading) {
        result_.faults = std::move(answer);
        if (options_.command == Command::kClear) {
            step_ = Step::kClearing;
            Progress(Utf8(tr("Clearing the fault memory")));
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
    step_ = Step::kConfirming;
    Progress(Utf8(tr("Reading the fault codes again")));
    Guarded([&] { session_->CheckForErrors(); });
}

void Runner::OnTimerTick(Timer t) {
    if (step_ == Step::kDone) return;
    if (t == Timer::timer1) {
        ++watchdogTicks_;
        Guarded([&] { session_->WatchdogTick(); });
    } else {
        Guarded([&] { session_->FaultDisplayTick(); });
        OnFaultDisplay();
    }
}

// The watchdog found the block counter still: the dialogue has stopped.
void Runner::OnTimerStopped(Timer t) {
    if (t != Timer::timer1 || step_ == Step::kDone) return;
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
        Progress(Utf8(tr("No answer; waking the unit again")));
        Wake();
        return;
    }
    Finish(kExitNoAnswer, Utf8(tr("The unit fell silent.")));
}

// On the writer thread: the monitor prints each block once its end byte is in.
void Runner::OnTraceLines(const std::vector<trace::Line>& lines) {
    for (const trace::Line& line : lines) {
        const trace::Record& r = line.record;
        if (r.kind == trace::Kind::kLinked) {
            unitBlocks_ = testerBlocks_ = 0;
            block_.reset();
            continue;
        }
        if (line.blockStart) {
            // The block's heading line; its length byte has a line of its own.
            const bool unit = r.kind == trace::Kind::kUnitByte;
            block_ = BlockInProgress{unit, unit ? ++unitBlocks_ : ++testerBlocks_, {}};
            continue;
        }
        if (!block_ || r.role == trace::Role::kNone || r.role == trace::Role::kSync) continue;
        const bool unitByte =
            (r.kind == trace::Kind::kUnitByte || r.kind == trace::Kind::kCounter) &&
            !(r.flags & (trace::kExtra | trace::kSwallowed));
        const bool testerByte = r.kind == trace::Kind::kTesterByte && !(r.flags & trace::kAnswer);
        if (!(block_->unit ? unitByte : testerByte)) continue;
        block_->bytes.push_back(r.byte);
        if (r.role != trace::Role::kEnd) continue;
        std::string text;
        if (options_.json) {
            text = std::string("{\"from\": ") + (block_->unit ? "\"unit\"" : "\"tester\"") +
                   ", \"block\": " + std::to_string(block_->number) +
                   ", \"bytes\": " + JsonString(HexBytes(block_->bytes)) + "}\n";
        } else {
            char head[32];
            std::snprintf(head, sizeof head, "%-6s #%-4d ", block_->unit ? "unit" : "tester",
                          block_->number);
            text = head + HexBytes(block_->bytes) + "\n";
        }
        block_.reset();
        std::fputs(text.c_str(), streams_.out);
        std::fflush(streams_.out);
    }
}

void Runner::Finish(int code, const std::string& message) {
    if (step_ == Step::kDone) return;
    step_ = Step::kDone;
    deadline_.stop();
    display_.StopAll();
    if (session_) {
        try {
            session_->ClosePort();
        } catch (const std::exception&) {
            // The device is closed all the same.
        }
    }
    // After the port: no record can come in behind the trace's last line.
    if (recorder_) recorder_->Stop();
    result_.finished = WallClock::now();

    if (!message.empty()) std::fprintf(streams_.err, "vpdiag-cli: %s\n", message.c_str());

    const bool done = code == kExitNoFaults || code == kExitFaultsStored;
    if (done && options_.command != Command::kMonitor) {
        const std::string out = options_.json ? ResultJson(result_) : ResultText(result_, Texts());
        std::fputs(out.c_str(), streams_.out);
        std::fflush(streams_.out);
    }

    // What was read is kept, also when the dialogue ended early.
    const bool readSomething = result_.identified || result_.faults;
    if (!options_.reportFile.empty() && readSomething) {
        const QString error =
            SaveReport(ToReading(result_, Version()), QString::fromStdString(options_.reportFile));
        if (!error.isEmpty()) {
            std::fprintf(streams_.err, "vpdiag-cli: %s\n", error.toStdString().c_str());
            if (done) code = kExitUsage;
        }
    }
    if (options_.record && readSomething) {
        std::string notice;
        const std::string error = RecordInHistory(result_, Version(), &notice);
        if (!notice.empty()) std::fprintf(streams_.err, "vpdiag-cli: %s\n", notice.c_str());
        if (!error.empty()) {
            std::fprintf(streams_.err, "vpdiag-cli: %s\n", error.c_str());
            if (done) code = kExitUsage;
        }
    }
    std::fflush(streams_.err);
    exitCode_ = code;
    emit finished(code);
}

// The plain result's words in the installed language: the captions and
// "Errors not found" as the report (and the window) say them.
OutputTexts Runner::Texts() const {
    const ReportTexts report = TranslatedReportTexts();
    OutputTexts texts;
    texts.identCaptions = report.identCaptions;
    texts.noneFound = report.noneFound;
    //: After "clear --yes": the read that followed found no faults.
    texts.clearedNone = Utf8(tr("Cleared: the unit holds no faults now"));
    //: After "clear --yes": followed by the faults the unit holds again.
    texts.clearedAgain = Utf8(tr("Cleared, but the unit holds these faults again:"));
    return texts;
}

void Runner::Progress(const std::string& text) {
    if (!streams_.progress) return;
    std::fprintf(streams_.err, "%s\n", text.c_str());
    std::fflush(streams_.err);
}

}  // namespace vpdiag::cli
