// One diagnosis session: the shared state, the serial port and the link,
// wired together once. Every front end (the window, the command line), every
// test, the fuzzer and the benchmark drive the dialogue through it.
//
// The session knows no toolkit. It shows what happens through the `Display`
// it is given and keeps time by the `Clock` it is given. Its handlers run on
// the thread that owns the display (the UI thread); the receive event runs
// on the port's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "clock/clock.h"
#include "dialogue/display.h"
#include "dialogue/link.h"
#include "dialogue/observer.h"
#include "dialogue/shared_state.h"
#include "faults/catalogue.h"
#include "port/com_port.h"
#include "port/realtime.h"
#include "port/transport.h"
#include "session/link_status.h"
#include "session/status_tracker.h"
#include "trace/sink.h"

namespace vpdiag {

class Session : private DialogueObserver {
  public:
    struct Options {
        // Raise receive events on the port's own thread. Off for a caller
        // that drives the link itself through ReceiveEvent.
        bool eventThread = true;
        // Ask for real-time scheduling for the receive-event thread.
        bool realtime = false;
        // Runs on every new receive-event thread, after its set-up.
        std::function<void()> onLinkThreadStart;
        // Told of the readings, on the link thread.
        DialogueObserver* observer = nullptr;
        // The protocol trace the link appends to, when one is kept.
        trace::Sink* trace = nullptr;
        // Called, on either thread, whenever Status() may have changed. It
        // must return at once (a window posts a refresh to its own thread).
        std::function<void()> onStatusChanged;

        // For a caller that raises the receive events itself.
        static Options DrivenByCaller() {
            Options o;
            o.eventThread = false;
            return o;
        }
    };

    // The window's two timers, for every front end: the watchdog compares
    // the block counter once a second (a unit sends a block every few tens
    // of milliseconds), and the fault hints show once, 50 ms after the
    // answer.
    static constexpr std::chrono::milliseconds kWatchdogInterval{1000};
    static constexpr std::chrono::milliseconds kFaultDisplayDelay{50};

    Session(Display& display, Clock& clock, TransportFactory factory, Options options);
    Session(Display& display, Clock& clock, TransportFactory factory)
        : Session(display, clock, std::move(factory), Options{}) {}
    // Closes the port first: its thread reaches the state and the display.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Start-up: the first request is the acknowledge, the port is opened
    // (the one named, or without a name the one the port file names), the
    // synchronisation window is armed, and "Check for errors" shows. Throws
    // the port file's or the port's error; what ran before the error stays
    // done.
    void Start(const std::optional<std::string>& portName = std::nullopt);
    // The window's start-up: Start by the port file.
    void Create() { Start(); }
    // Opens the port named in the port file afresh (after a port choice).
    void ReopenPort();
    // Opens the port `name` without a port file (the command line's --port).
    void OpenPortNamed(const std::string& name);
    void ClosePort();

    // The handlers, by what the user does. "Start communication" on a port
    // that is closed or whose adapter was lost first opens the port again
    // (by the port file, or by the name it was opened with), then wakes the
    // unit.
    void StartCommunication();  // "Start communication"
    void CheckForErrors();      // "Check for errors"
    void ClearErrors();         // "Clear errors", once confirmed
    // timer1: true when the block counter stood still since the last tick
    // (the dialogue has stopped; the watchdog has switched itself off).
    bool WatchdogTick();
    void FaultDisplayTick();            // Timer2
    void ShowFault(std::uint8_t code);  // a fault button

    // What the status line shows.
    LinkStatus Status() const;
    // The catalogue ShowFault takes its entries from (as specified until
    // set). Any thread may set it; the next ShowFault uses it.
    void SetCatalogueLanguage(CatalogueLanguage lang) { catalogueLanguage_ = lang; }
    CatalogueLanguage GetCatalogueLanguage() const { return catalogueLanguage_; }

    // What scheduling the receive-event thread got (normal priority until
    // the port's thread has started).
    RealtimeResult Realtime() const;

    SharedState& State() { return state_; }
    ComPort& Port() { return port_; }
    Link& GetLink() { return link_; }
    Clock& GetClock() { return clock_; }
    Display& GetDisplay() { return display_; }

    // The receive event, for a caller that drives the link itself (the core
    // tests and the fuzzer, one event at a time on their own thread). Like
    // the port's own thread, it lets no error out: see HandleRxError.
    void ReceiveEvent(std::size_t count);

  private:
    // The receive event as the port raises it: an error inside it is shown
    // in the error box and the port goes on raising events, except a device
    // that is gone, which ends the port's thread (the adapter is lost).
    void OnRxChar(std::size_t count);
    // Opens the port by the port file or, after OpenPortNamed, by that name,
    // keeping the status.
    void OpenAgain();
    template <class Open>
    void Opening(Open&& open);

    // After a wake-up that found no synchronisation: whether the adapter
    // echoes at all tells a cable without power from a unit that did not
    // wake. Once per opening of the port: the bytes it writes would hold
    // off a unit that offers its synchronisation after a quiet spell.
    void NameNoSyncCause();

    // DialogueObserver: kept for the status, then passed on.
    void Linked() override;
    void IdentificationField(IdentNumber field, const std::string& text) override;
    void IdentificationComplete() override;
    void FaultsRead(const FaultRecords& answer) override;
    void FaultsCleared() override;
    void BlockSent() override;
    void EchoMissing() override;
    void ComplementWrong() override;

    // The system timer's finest period, for the session's life (Windows).
    TimerResolution timerResolution_;
    Display& display_;
    Clock& clock_;
    DialogueObserver* observer_;
    StatusTracker status_;
    std::optional<std::string> openedByName_;
    mutable std::mutex realtimeMutex_;
    RealtimeResult realtime_;  // guarded by realtimeMutex_
    SharedState state_;
    ComPort port_;
    Link link_;
    std::atomic<CatalogueLanguage> catalogueLanguage_{CatalogueLanguage::kAsSpecified};
    // While the echo is tested the receive events leave the input to it.
    std::atomic<bool> probing_{false};
    std::optional<bool> echoHeard_;  // this opening's finding; UI thread
};

}  // namespace vpdiag
