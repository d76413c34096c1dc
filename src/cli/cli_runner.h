// One command of vpdiag-cli, from opening the port to the printed result.
//
// The dialogue is the window's: the same session, the same handlers in the
// same order, the watchdog ticking every 1000 ms and the fault display 50 ms
// after the answer, on this program's Qt Core event loop. What the unit said
// comes from the session's observer, handed over to the loop's thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_display.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "dialogue/observer.h"
#include "port/transport.h"
#include "session/session.h"
#include "trace/writer.h"

namespace vpdiag::cli {

// Where the runner writes; the program's standard streams, or a test's.
struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;  // progress lines on `err` (when it is a terminal)
};

class Runner : public QObject, private DialogueObserver {
    Q_OBJECT
  public:
    Runner(Options options, TransportFactory factory, Streams streams, QObject* parent = nullptr);
    ~Runner() override;

    // Starts the command on the running loop (call before exec()); when it
    // ends, `done` gets the exit code (and by default the loop exits with it).
    void Start();
    // Ends the command as Ctrl-C does: the port closed, the trace and the
    // report written, exit code 130.
    void Interrupt();
    // Watches `signalFd` (a signalfd for SIGINT and SIGTERM) on the loop.
    void WatchSignals(int signalFd);

    std::optional<int> ExitCode() const { return exitCode_; }

  signals:
    void finished(int exitCode);

  private:
    enum class Step {
        kIdle,
        kLinking,
        kIdentifying,
        kReading,
        kClearing,
        kConfirming,
        kMonitoring,
        kDone
    };

    // DialogueObserver, on the link thread: each hands over to the loop at once.
    void Linked() override;
    void IdentificationField(IdentNumber field, const std::string& text) override;
    void IdentificationComplete() override;
    void FaultsRead(const FaultRecords& answer) override;
    void FaultsCleared() override;
    void BlockSent() override;

    void Begin();
    void Wake();
    void OnIdentified();
    void OnFaults(std::vector<std::pair<std::uint8_t, int>> records, bool noneFound);
    void OnFaultDisplay();
    void OnCleared();
    void OnTimerTick(Timer t);
    void OnTimerStopped(Timer t);
    void OnTraceLines(const std::vector<trace::Line>& lines);
    // Runs a session handler; a port error ends the command with exit 3.
    template <class F>
    bool Guarded(F&& f);
    void Finish(int code, const std::string& message = {});
    void Progress(const std::string& text);
    OutputTexts Texts() const;

    Options options_;
    TransportFactory factory_;
    Streams streams_;
    CliDisplay display_;
    std::unique_ptr<trace::Recorder> recorder_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<QSocketNotifier> signals_;
    int signalFd_ = -1;
    QTimer deadline_;
    Step step_ = Step::kIdle;
    bool linked_ = false;
    unsigned fieldsSeen_ = 0;  // the identification fields shown since the last wake-up
    int incompleteWakes_ = 0;
    int watchdogTicks_ = 0;  // since the last wake-up
    std::optional<std::vector<std::pair<std::uint8_t, int>>> pendingRecords_;
    bool pendingNoneFound_ = false;
    Result result_;
    std::optional<int> exitCode_;
    // The monitor's block being gathered from the trace (writer thread only).
    struct BlockInProgress {
        bool unit = false;
        int number = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<BlockInProgress> block_;
    int unitBlocks_ = 0;
    int testerBlocks_ = 0;
};

}  // namespace vpdiag::cli
