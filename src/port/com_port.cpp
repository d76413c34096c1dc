#include "port/com_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

#include "port/errors.h"

namespace vpdiag {

namespace {

// When the line polls hung up or in error with nothing to read (a
// pseudo-terminal whose other side went away, an unplugged USB adapter), poll()
// would return at once forever; the event thread then looks again only this
// often instead of spinning.
constexpr int kIdleRecheckMs = 10;

// Set on an event thread for the time its loop runs: PortClose, called from
// inside that thread's receive event, tells the loop to end through it.
struct EventLoopMark {
    bool closed;  // the port was closed from inside the running event
};
thread_local EventLoopMark* tlsLoop = nullptr;

// A port that is not open answers every operation as a closed handle would.
[[noreturn]] void NotOpen(const char* step) { throw SerialError(step, EBADF); }

}  // namespace

ComPort::ComPort(TransportFactory factory, Clock& clock)
    : factory_(std::move(factory)), clock_(clock) {
    if (!factory_) factory_ = OpenTermiosTransport;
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

void ComPort::SetThreadStart(std::function<void()> start) { threadStart_ = std::move(start); }

void ComPort::SetOnLost(std::function<void()> handler) { onLost_ = std::move(handler); }

bool IsDeviceGone(int code) { return code == EIO || code == ENXIO || code == ENODEV; }

void ComPort::Lose() {
    lost_.store(true);
    if (onLost_) onLost_();
}

void ComPort::PortOpen() {
    if (connected_.load()) return;
    std::unique_ptr<Transport> transport = factory_(portName_, clock_);
    if (!transport) throw SerialError(serial_msg::kOpen, ENOENT);
    if (onRxChar_) {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) throw SerialError(serial_msg::kOpen, errno);
        wakeFd_ = fd;
    }
    transport_ = std::move(transport);
    unread_.clear();
    lost_.store(false);
    if (onRxChar_) {
        try {
            eventThread_ = std::thread([this] { EventLoop(); });
        } catch (const std::system_error& e) {
            ::close(wakeFd_);
            wakeFd_ = -1;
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
// runs on its own copies of the handler and the descriptors, so the port may
// even be opened again or destroyed from within the handler.
void ComPort::PortClose() {
    if (!connected_.load()) return;
    if (eventThread_.joinable()) {
        if (eventThread_.get_id() == std::this_thread::get_id()) {
            if (tlsLoop != nullptr) tlsLoop->closed = true;
            eventThread_.detach();
        } else {
            const std::uint64_t one = 1;
            // An eventfd counter only fails to take 1 when near overflow: it is then readable
            // anyway.
            [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
            eventThread_.join();  // waits for a running receive event to return
        }
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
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
// exception from the handler or from counting the bytes ends the thread
// silently; the port stays open and raises no more events until it is closed
// and opened again.
void ComPort::EventLoop() {
    Transport* const transport = transport_.get();
    const int wakeFd = wakeFd_;
    const std::function<void(std::size_t)> handler = onRxChar_;
    EventLoopMark mark{false};
    tlsLoop = &mark;
    if (threadStart_) threadStart_();
    try {
        const int rxFd = transport->RxFd();
        for (;;) {
            // A byte the last event put back is raised at once, without a poll.
            if (!unread_.empty()) {
                handler(unread_.size() + transport->BytesWaiting());
                if (mark.closed) break;
                continue;
            }
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {rxFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents != 0) break;  // PortClose
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // The adapter was pulled out, or the other side of the line
                // went away: nothing more will come.
                Lose();
                break;
            }
            const std::size_t count = transport->BytesWaiting();
            if (count > 0) {
                handler(count);
                if (mark.closed) break;  // closed from inside the handler: hands off
                continue;
            }
            // Readable or hung up with nothing to read: look again a little later
            // unless the port is closed meanwhile.
            clock_.WaitMs(kIdleRecheckMs);
            pollfd wake{wakeFd, POLLIN, 0};
            if (::poll(&wake, 1, 0) > 0) break;
        }
    } catch (const SerialError& e) {
        if (IsDeviceGone(e.code()) && !mark.closed) Lose();
    } catch (...) {
        // Ends the event thread without a word.
    }
    tlsLoop = nullptr;
}

}  // namespace vpdiag
