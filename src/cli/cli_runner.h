// One command of vpdiag-cli, from opening the port to the printed result.
//
// The dialogue is the window's: the same session, the same handlers in the
// same order, the watchdog ticking every second and the fault display 50 ms
// after the answer, on this program's own event loop. What the unit said
// comes from the session's observer, handed over to the loop's thread.
// Standard library and the session only; what Qt adds comes in as Extras.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_display.h"
#include "cli/cli_extras.h"
#include "cli/cli_monitor.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/event_loop.h"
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

class Runner : private DialogueObserver {
  public:
    // `finished` runs on the loop's thread with the exit code, once.
    Runner(Options options, TransportFactory factory, Streams streams, Extras extras,
           EventLoop& loop, std::function<void(int)> finished);
    ~Runner() override;

    // Starts the command on the loop (call before Run()).
    void Start();
    // Any thread: ends the command as Ctrl-C does: the port closed, the
    // trace and the report written, exit code 130.
    void Interrupt();

    std::optional<int> ExitCode() const { return exitCode_; }
    // Work left running on a thread of its own when the command ended (a
    // history server that did not answer in time): the program must then
    // end without tearing down what that work uses.
    bool Abandoned() const { return abandoned_; }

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
    void OnInterrupt();
    void OnIdentified();
    void OnFaults(const FaultRecords& answer);
    void OnFaultDisplay();
    void OnCleared();
    void OnTimerTick(Timer t);
    void OnStalled();
    void DrainMonitor();
    void MonitorOutputFailed();
    // Runs a session handler; a port error ends the command with exit 3.
    template <class F>
    bool Guarded(F&& f);
    void Finish(int code, const std::string& message = {});
    void Record(int code);
    void Conclude(int code);
    void Error(const std::string& message);
    void Progress(const std::string& text);
    std::string Tr(const char* source) const;
    OutputTexts Texts() const;

    Options options_;
    TransportFactory factory_;
    Streams streams_;
    Extras extras_;
    EventLoop& loop_;
    std::function<void(int)> finished_;
    CliDisplay display_;
    LoopTimer deadline_;
    LoopTimer monitorRetry_;
    std::unique_ptr<MonitorPrinter> monitor_;  // the trace's listener: lives as long as it
    int monitorOutputError_ = 0;               // the monitor's output failed with it
    std::unique_ptr<trace::Recorder> recorder_;
    std::unique_ptr<Session> session_;
    Step step_ = Step::kIdle;
    bool linked_ = false;
    unsigned fieldsSeen_ = 0;  // the identification fields shown since the last wake-up
    int incompleteWakes_ = 0;
    int watchdogTicks_ = 0;                       // since the last wake-up
    std::optional<FaultRecords> pendingRecords_;  // the answer, until the fault display
    Result result_;
    // The history's work, while it runs (on a thread of its own).
    struct HistoryJob;
    std::shared_ptr<HistoryJob> history_;
    int historyCode_ = 0;
    bool abandoned_ = false;
    std::optional<int> exitCode_;
};

}  // namespace vpdiag::cli
