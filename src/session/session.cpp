#include "session/session.h"

#include <chrono>
#include <exception>
#include <utility>

#include "diagnosis/requests.h"
#include "faults/fault_collection.h"
#include "kline/line.h"
#include "kline/port_file.h"
#include "port/errors.h"
#include "session/echo_test.h"

namespace vpdiag {

Session::Session(Display& display, Clock& clock, TransportFactory factory, Options options)
    : display_(display),
      clock_(clock),
      observer_(options.observer),
      status_(options.onStatusChanged),
      port_(std::move(factory), clock),
      link_{state_, port_, display_, clock_, this, options.trace} {
    if (options.eventThread) port_.SetOnRxChar([this](std::size_t count) { OnRxChar(count); });
    port_.SetThreadStart(
        [this, options] {
            // The link's waits sleep to a deadline; the default timer slack of
            // 50 us would blur every one of them.
            SetMinimalTimerSlack();
            // A late complement loses the dialogue: the link thread must win
            // the processor from a browser or a build.
            if (options.realtime) {
                RealtimeResult got = MakeCurrentThreadRealtime();
                ReportRealtimeOnce(got);
                {
                    std::lock_guard lock(realtimeMutex_);
                    realtime_ = got;
                }
                status_.SetRealtime(got.grant);
            }
            if (options.onLinkThreadStart) options.onLinkThreadStart();
        },
        [realtime = options.realtime] {
            // What the thread took is given back with it (the MMCSS task).
            if (realtime) RevertCurrentThreadRealtime();
        });
    port_.SetOnLost([this] {
        // The dialogue is over and the device let go of; "Start
        // communication" opens the port again, by the same name.
        state_.Linked = false;
        Trace(link_, trace::Kind::kPortClose);
        status_.SetState(LinkStatus::State::kAdapterLost, LinkStatus::Problem::kAdapterLost);
    });
}

Session::~Session() {
    try {
        port_.PortClose();
    } catch (...) {
        // The device is closed all the same; nobody is left to tell.
    }
}

LinkStatus Session::Status() const {
    LinkStatus s = status_.Get();
    s.echoDelayMs = state_.EchoDelayMaxUs.load() / 1000.0;
    s.lateEchoes = state_.LateEchoes.load();
    return s;
}

RealtimeResult Session::Realtime() const {
    std::lock_guard lock(realtimeMutex_);
    return realtime_;
}

// Every opening of the port goes through here: the status follows what it
// did, and its error goes on to the caller.
template <class Open>
void Session::Opening(Open&& open) {
    echoHeard_.reset();
    try {
        open();
    } catch (const SerialError& e) {
        status_.OpenFailed(port_.Port(), e.what(), e.code(), LinkStatus::State::kClosed,
                           ProblemOfPortError(e.code()));
        throw;
    } catch (const std::exception& e) {
        status_.OpenFailed(
            std::nullopt, e.what(), 0,
            port_.Connected() ? LinkStatus::State::kOpen : LinkStatus::State::kClosed,
            LinkStatus::Problem::kOther);
        throw;
    }
    status_.Opened(port_.Port(), port_.ModemLinesRefused());
}

void Session::Start(const std::optional<std::string>& portName) {
    state_.PendingBlock.Set(kTitleAck);
    state_.BlockCounter = 0;
    if (portName) {
        OpenPortNamed(*portName);
    } else {
        openedByName_.reset();
        Opening([this] { OpenPort(link_); });
    }
    state_.SyncWindow.SetCount(3);
    state_.FaultMode = false;
    display_.SetVisible(Control::Button4, true);
}

void Session::ReopenPort() {
    openedByName_.reset();
    Opening([this] {
        if (port_.Connected()) port_.PortClose();
        OpenPort(link_);
    });
}

void Session::OpenPortNamed(const std::string& name) {
    openedByName_ = name;
    Opening([this, &name] {
        if (port_.Connected()) port_.PortClose();
        OpenPortByName(link_, name);
    });
}

void Session::OpenAgain() {
    if (openedByName_) {
        OpenPortNamed(*openedByName_);
    } else {
        ReopenPort();
    }
}

void Session::ClosePort() {
    if (port_.Connected()) Trace(link_, trace::Kind::kPortClose);
    port_.PortClose();
    status_.SetState(LinkStatus::State::kClosed);
}

void Session::StartCommunication() {
    if (!port_.Connected() || port_.Lost()) OpenAgain();
    status_.Waking();
    try {
        Button3Click(link_);
    } catch (const SerialError& e) {
        const bool gone = IsDeviceGone(e.code());
        status_.WakeFailed(e.what(), e.code(),
                           gone ? LinkStatus::Problem::kAdapterLost : LinkStatus::Problem::kOther);
        // A wake-up that finds the adapter gone lets go of it, as the receive
        // thread does: the next press opens the port again instead of
        // failing on the stale handle.
        if (gone) port_.MarkLost();
        throw;
    }
    // A unit that answered during the wake-up is linked already.
    if (!state_.Linked) status_.SetState(LinkStatus::State::kWaitingSync);
}

void Session::CheckForErrors() { Button4Click(link_); }
void Session::ClearErrors() { Button1Click(link_); }

bool Session::WatchdogTick() {
    const bool waitingSync = status_.Get().state == LinkStatus::State::kWaitingSync;
    const bool stalled = timer1Timer(link_);
    if (!stalled) return false;
    Trace(link_, trace::Kind::kStall, trace::Role::kNone, state_.BlockCounter);
    status_.Stalled();
    if (waitingSync && !state_.Linked) NameNoSyncCause();
    return true;
}

void Session::NameNoSyncCause() {
    if (!port_.Connected() || port_.Lost()) return;
    if (!echoHeard_) {
        // A K-line adapter echoes within milliseconds, one behind a latency
        // timer within a few tens; a second byte only after the first came back.
        constexpr auto kEchoWait = std::chrono::milliseconds(60);
        probing_ = true;
        EchoTestResult r;
        try {
            EchoTestLine line;
            line.write = [this](std::uint8_t b) {
                Trace(link_, trace::Kind::kTesterByte, trace::Role::kNone, b);
                port_.PortWrite(&b, 1);
            };
            line.read = [this](std::uint8_t* buf, std::size_t n) { return port_.PortRead(buf, n); };
            r = RunEchoTest(line, clock_, kEchoTestBytes, kEchoWait);
        } catch (const SerialError&) {
            // The port's own failure shows at the next start; the cause stays unnamed.
            probing_ = false;
            return;
        }
        probing_ = false;
        if (r.equal)
            for (std::size_t i = 0; i < r.delaysMs.size(); ++i)
                Trace(link_, trace::Kind::kEcho, trace::Role::kNone, kEchoTestBytes[i],
                      kEchoTestBytes[i]);
        echoHeard_ = r.Heard();
    }
    status_.NoSyncCause(*echoHeard_);
}

void Session::FaultDisplayTick() { Timer2Timer(link_); }
void Session::ShowFault(std::uint8_t code) { ShowFaultText(link_, code, catalogueLanguage_); }

void Session::ReceiveEvent(std::size_t count) { OnRxChar(count); }

void Session::OnRxChar(std::size_t count) {
    if (probing_) {
        // The echo test reads its bytes itself; the event comes again.
        clock_.WaitMs(1);
        return;
    }
    try {
        Rx(link_, count);
    } catch (const SerialError& e) {
        // A device that is gone ends the port's thread as a lost adapter.
        if (IsDeviceGone(e.code())) throw;
        display_.ShowFailure(e);
    } catch (const std::exception& e) {
        // Anything else (a text that cannot be converted, memory) is shown,
        // and the next receive event is handled as usual.
        display_.ShowFailure(e);
    } catch (...) {
        display_.ShowError("Unexpected error in the receive event");
    }
}

// --- the dialogue's events: the status first, then the front end's observer ---

void Session::Linked() {
    status_.Linked();
    if (observer_) observer_->Linked();
}

void Session::IdentificationField(IdentNumber field, const std::string& text) {
    if (observer_) observer_->IdentificationField(field, text);
}

void Session::IdentificationComplete() {
    if (observer_) observer_->IdentificationComplete();
}

void Session::FaultsRead(const FaultRecords& answer) {
    if (observer_) observer_->FaultsRead(answer);
}

void Session::FaultsCleared() {
    if (observer_) observer_->FaultsCleared();
}

void Session::BlockSent() {
    status_.BlockSent(clock_.Now());
    if (observer_) observer_->BlockSent();
}

void Session::EchoMissing() {
    status_.EchoMissing();
    if (observer_) observer_->EchoMissing();
}

void Session::ComplementWrong() {
    status_.ComplementWrong();
    if (observer_) observer_->ComplementWrong();
}

}  // namespace vpdiag
