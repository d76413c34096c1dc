#include "port/com_port.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

#include "port/error_codes.h"
#include "port/errors.h"
#include "port/stop_event.h"

namespace vpdiag {

namespace {

// When the line's wait reports input with nothing to read, it could report
// that at once forever; the event thread then looks again only this often
// instead of spinning.
constexpr int kIdleRecheckMs = 10;

// Set on an event thread for the time its loop runs: PortClose, called from
// inside that thread's receive event, tells the loop to end through it.
struct EventLoopMark {
    bool closed;  // the port was closed from inside the running event
};
thread_local EventLoopMark* tlsLoop = nullptr;

// A port that is not open answers every operation as a closed handle would.
[[noreturn]] void NotOpen(const char* step) { throw SerialError(step, port_error::NotOpen()); }

}  // namespace

ComPort::ComPort(TransportFactory factory, Clock& clock)
    : factory_(std::move(factory)), clock_(clock) {
    if (!factory_) factory_ = OpenSerialTransport;
}

ComPort::~ComPort() {
    try {
        PortClose();
    } catch (...) {
        // The device is closed all the same; a failing purge has nobody to tell.
    }
}

void ComPort::SetOnRxChar(std::function<void(std::size_t count)> handler) {
    onRxChar_ = std::move(handler);
}

void ComPort::SetThreadStart(std::function<void()> start, std::function<void()> end) {
    threadStart_ = std::move(start);
    threadEnd_ = std::move(end);
}

void ComPort::SetOnLost(std::function<void()> handler) { onLost_ = std::move(handler); }

// Once per opening, whichever thread finds it first.
void ComPort::Lose(Transport* transport) {
    if (lost_.exchange(true)) return;
    transport->Release();
    if (onLost_) onLost_();
}

void ComPort::MarkLost() {
    if (transport_) Lose(transport_.get());
}

void ComPort::PortOpen() {
    if (connected_.load()) return;
    std::unique_ptr<Transport> transport = factory_(portName_, clock_);
    if (!transport) throw SerialError(serial_msg::kOpen, port_error::NoSuchPort());
    if (onRxChar_) stop_ = std::make_shared<StopEvent>();
    transport_ = std::move(transport);
    unread_.clear();
    lost_.store(false);
    if (onRxChar_) {
        try {
            eventThread_ = std::thread([this] { EventLoop(); });
        } catch (const std::system_error& e) {
            stop_.reset();
            transport_.reset();
            throw SerialError(serial_msg::kOpen, e.code().value());
        }
    }
    connected_.store(true);
}

// Closing from inside the receive event (the handler calling PortClose) cannot
// wait for that event to return. In that case the event thread is detached
// instead of joined, and its loop is told through its thread-local mark to end
// as soon as the handler returns, without touching this object again. The loop
// runs on its own copies of the handler and the stop event, so the port may
// even be opened again or destroyed from within the handler.
void ComPort::PortClose() {
    if (!connected_.load()) return;
    if (eventThread_.joinable()) {
        if (eventThread_.get_id() == std::this_thread::get_id()) {
            if (tlsLoop != nullptr) tlsLoop->closed = true;
            eventThread_.detach();
        } else {
            stop_->Set();
            eventThread_.join();  // waits for a running receive event to return
        }
    }
    stop_.reset();
    // Abort what is still queued either way, then let go of the device even
    // when the purge fails, so that the port is closed whatever the error. A
    // device that is gone has nothing left to abort.
    std::exception_ptr purgeError;
    if (!lost_.load()) {
        try {
            transport_->Purge(true, true);
        } catch (...) {
            purgeError = std::current_exception();
        }
    }
    transport_.reset();
    connected_.store(false);
    lost_.store(false);
    if (purgeError) std::rethrow_exception(purgeError);
}

void ComPort::PortWrite(const std::uint8_t* buf, std::size_t n) {
    if (!transport_) NotOpen(serial_msg::kWrite);
    transport_->Write(buf, n);
}

std::size_t ComPort::PortRead(std::uint8_t* buf, std::size_t n) {
    if (!transport_) NotOpen(serial_msg::kRead);
    if (unread_.empty() || n == 0) return transport_->Read(buf, n);
    const std::size_t held = std::min(n, unread_.size());
    std::copy_n(unread_.begin(), held, buf);
    unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(held));
    return held + (held < n ? transport_->Read(buf + held, n - held) : 0);
}

void ComPort::PortUnread(std::uint8_t b) { unread_.insert(unread_.begin(), b); }

std::size_t ComPort::Waiting() { return unread_.size() + transport_->BytesWaiting(); }

void ComPort::PortPurge(bool input, bool output) {
    if (!transport_) NotOpen(serial_msg::kPurge);
    // A put-back byte is input like any other. (The purge runs on the UI
    // thread only while no receive event runs: at opening and in the
    // wake-up.)
    if (input) unread_.clear();
    transport_->Purge(input, output);
}

void ComPort::PortBreak(bool on) {
    if (!transport_) NotOpen(serial_msg::kBreak);
    transport_->Break(on);
}

// The receive-event thread: one event at a time, only while bytes wait. An
// exception from the handler or from counting the bytes ends the thread; the
// port then stays open, lost (Lose), and raises no more events until it is
// closed and opened again.
void ComPort::EventLoop() {
    Transport* const transport = transport_.get();
    // Shared: a loop detached by a PortClose from inside its own event still
    // reads it after the port has let go of it.
    const std::shared_ptr<StopEvent> stop = stop_;
    const std::function<void(std::size_t)> handler = onRxChar_;
    const std::function<void()> end = threadEnd_;
    EventLoopMark mark{false};
    tlsLoop = &mark;
    if (threadStart_) threadStart_();
    // Whether the loop ended because the port is being closed; any other end
    // means the device is lost, and the session is told so.
    bool closing = false;
    try {
        for (;;) {
            // A byte the last event put back is raised at once, without a poll.
            if (!unread_.empty()) {
                handler(unread_.size() + transport->BytesWaiting());
                if (mark.closed) break;
                continue;
            }
            const InputWait wait = transport->WaitForInput(*stop);
            if (wait == InputWait::kStopped) {  // PortClose
                closing = true;
                break;
            }
            // The adapter was pulled out, or the other side of the line went
            // away, or the wait itself failed: nothing more will come.
            if (wait == InputWait::kHungUp || wait == InputWait::kFailed) break;
            const std::size_t count = transport->BytesWaiting();
            if (count > 0) {
                handler(count);
                if (mark.closed) break;  // closed from inside the handler: hands off
                continue;
            }
            // Readable or hung up with nothing to read: look again a little later
            // unless the port is closed meanwhile.
            clock_.WaitMs(kIdleRecheckMs);
            if (stop->IsSet()) {
                closing = true;
                break;
            }
        }
    } catch (...) {
        // An error of the handler, or of counting the bytes: the thread ends
        // here, and a port that raises no more events is no port to carry the
        // dialogue; it is lost, and the next opening starts afresh.
    }
    // Closed from inside the handler, the loop no longer touches the port.
    if (!closing && !mark.closed) Lose(transport);
    tlsLoop = nullptr;
    if (end) end();
}

}  // namespace vpdiag
