#include "session/session.h"

#include <utility>

#include "diagnosis/requests.h"
#include "faults/fault_collection.h"
#include "kline/line.h"
#include "kline/port_file.h"

namespace vpdiag {

Session::Session(Display& display, Clock& clock, TransportFactory factory, Options options)
    : display_(display),
      clock_(clock),
      port_(std::move(factory), clock),
      link_{state_, port_, display_, clock_} {
    if (options.eventThread) port_.SetOnRxChar([this](std::size_t count) { Rx(link_, count); });
    port_.SetThreadStart([this, options] {
        // The link's waits sleep to a deadline; the default timer slack of
        // 50 us would blur every one of them.
        SetMinimalTimerSlack();
        // A late complement loses the dialogue: the link thread must win
        // the processor from a browser or a build.
        if (options.realtime) {
            RealtimeResult got = MakeCurrentThreadRealtime();
            ReportRealtimeOnce(got);
            std::lock_guard lock(realtimeMutex_);
            realtime_ = std::move(got);
        }
        if (options.onLinkThreadStart) options.onLinkThreadStart();
    });
}

Session::~Session() {
    try {
        port_.PortClose();
    } catch (...) {
        // The device is closed all the same; nobody is left to tell.
    }
}

void Session::Create() {
    state_.PendingBlock.Set(kTitleAck);
    state_.BlockCounter = 0;
    OpenPort(link_);
    state_.SyncWindow.SetCount(3);
    state_.FaultMode = false;
    display_.SetVisible(Control::Button4, true);
}

void Session::ReopenPort() {
    if (port_.Connected()) port_.PortClose();
    OpenPort(link_);
}

void Session::OpenPortNamed(const std::string& name) {
    if (port_.Connected()) port_.PortClose();
    state_.Linked = false;
    port_.SetPort(name);
    port_.PortOpen();
    port_.PortPurge(true, true);
    WaitMs(link_, 300);
}

void Session::ClosePort() { port_.PortClose(); }

RealtimeResult Session::Realtime() const {
    std::lock_guard lock(realtimeMutex_);
    return realtime_;
}

void Session::StartCommunication() { Button3Click(link_); }
void Session::CheckForErrors() { Button4Click(link_); }
void Session::ClearErrors() { Button1Click(link_); }
void Session::WatchdogTick() { timer1Timer(link_); }
void Session::FaultDisplayTick() { Timer2Timer(link_); }
void Session::ShowFault(std::uint8_t code) { ShowFaultText(link_, code, catalogueLanguage_); }
void Session::ReceiveEvent(std::size_t count) { Rx(link_, count); }

}  // namespace vpdiag
