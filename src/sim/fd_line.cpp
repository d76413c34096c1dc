/*
 * Carries the unit's bytes over a file descriptor and turns what arrives there into line events.
 * Serve does the reading: it polls the descriptor, decodes, echoes to the tester where asked, and
 * queues the events that Next hands out one by one. Put writes straight to the descriptor or goes
 * through ToTester, which may hold a byte until it is due. Held bytes go out through WriteDue,
 * called from Serve and ToTester, so the unit has to keep calling Next or Idle for them to move.
 * The functions at the end open and set up the descriptors.
 */
#include "sim/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace vpsim {

using namespace std::chrono_literals;

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// How long a byte of the unit may take to come back when it hears itself.
constexpr auto kOwnEchoWait = 50ms;

}  // namespace

// The state is kept between calls, so a marking split over two reads still decodes: 0xFF 0x00 at
// the end of one read and 0x41 at the start of the next give one kBadByte 0x41.
void ParmrkDecoder::Feed(std::uint8_t in, std::vector<Out>& out) {
    switch (state_) {
        case 0:
            if (in == 0xFF)
                state_ = 1;
            else
                out.push_back({Out::Kind::kByte, in});
            return;
        case 1:
            if (in == 0xFF) {
                out.push_back({Out::Kind::kByte, 0xFF});
                state_ = 0;
            } else if (in == 0x00) {
                state_ = 2;
            } else {
                // Not a marking the driver makes; keep both bytes as they came.
                out.push_back({Out::Kind::kByte, 0xFF});
                out.push_back({Out::Kind::kByte, in});
                state_ = 0;
            }
            return;
        default:
            out.push_back(in == 0x00 ? Out{Out::Kind::kBreak, 0} : Out{Out::Kind::kBadByte, in});
            state_ = 0;
            return;
    }
}

FdLine::FdLine(int fd, ServeOptions options, vpdiag::Clock& clock)
    : clock_(clock), fd_(fd), options_(std::move(options)), delayRandom_(options_.delaySeed) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) ThrowErrno("eventfd");
    // Non-blocking, so that a full output comes back as EAGAIN, which Put bounds in time, instead
    // of stalling the unit's thread.
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    // An ideal profile leaves adapter_ empty, which keeps the direct path in Put open.
    if (options_.adapter && !options_.adapter->Ideal())
        adapter_.emplace(*options_.adapter, clock_.Now());
}

bool FdLine::OffersByItself() const {
    // Through such an adapter no wake-up can arrive, and the unit stays silent rather than
    // offering unasked.
    if (adapter_ && adapter_->Profile().breaks == AdapterProfile::Breaks::kNone) return false;
    return !SeesBreaks();
}

FdLine::~FdLine() { ::close(wakeFd_); }

void FdLine::WriteNow(const std::uint8_t* buf, std::size_t n) {
    for (std::size_t off = 0; off < n;) {
        ssize_t w = ::write(fd_, buf + off, n - off);
        if (w > 0)
            off += static_cast<std::size_t>(w);
        else if (w < 0 && errno == EINTR)
            continue;
        else
            break;
    }
}

void FdLine::ToTester(std::uint8_t b) {
    if (adapter_) {
        adapter_->FromLine(b, clock_.Now());
        return WriteDue();
    }
    // The direct way is open only while nothing is held; otherwise this byte would overtake the
    // held ones.
    if (options_.delayMaxMs == 0 && held_.empty()) return WriteNow(&b, 1);
    auto due = clock_.Now();
    // Testing delayMaxMs first also keeps the modulo below from dividing by zero.
    if (options_.delayMaxMs > 0 && delayRandom_() % 100 < options_.delayPercent)
        due += std::chrono::milliseconds(1 + delayRandom_() % options_.delayMaxMs);
    // Not before the byte ahead of it: if one is due at 107 ms, the next, arriving at 102 ms
    // without a delay of its own, is due at 107 ms too.
    due = std::max(due, lastDue_);
    lastDue_ = due;
    held_.push_back({due, b});
    WriteDue();
}

void FdLine::WriteDue() {
    const auto now = clock_.Now();
    if (adapter_) {
        std::vector<std::uint8_t> due;
        adapter_->TakeDue(now, due);
        if (!due.empty()) WriteNow(due.data(), due.size());
    }
    // Due times never decrease along the queue, so looking at the front is enough.
    while (!held_.empty() && held_.front().due <= now) {
        WriteNow(&held_.front().byte, 1);
        held_.pop_front();
    }
}

bool FdLine::Serve(Clock::time_point deadline, std::stop_token st) {
    // Ends the poll below when a stop is requested from another thread. Nothing reads wakeFd_
    // empty again, so after a stop later polls return at once as well.
    std::stop_callback wake(st, [this] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wakeFd_, &one, sizeof one);
    });
    for (;;) {
        if (st.stop_requested()) return false;
        WriteDue();
        // Wake for the next held byte as well as for the deadline.
        std::optional<Clock::time_point> next;
        if (!held_.empty()) next = held_.front().due;
        // With an adapter held_ stays empty, since ToTester hands its bytes to the adapter; its
        // due time is the one that counts.
        if (adapter_) next = adapter_->NextDue();
        const bool heldFirst = next && *next < deadline;
        auto left = (heldFirst ? *next : deadline) - clock_.Now();
        // A deadline already past still gets one poll with no wait, so input that is already there
        // is read.
        if (left < Clock::duration::zero()) left = Clock::duration::zero();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // For example, 1500000000 ns becomes 1 s and 500000000 ns.
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int r = ::ppoll(fds, 2, &ts, nullptr);
        if (r < 0 && errno == EINTR) continue;
        // The wait ran out for a held byte, not for the deadline: go round, write it, and wait on.
        if (r == 0 && heldFirst) continue;
        if (r <= 0) return false;
        if (fds[1].revents) return false;
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                auto now = clock_.Now();
                std::vector<ParmrkDecoder::Out> decoded;
                for (ssize_t i = 0; i < n; ++i) {
                    if (options_.kind == ServeOptions::Kind::kDevice)
                        decoder_.Feed(buf[i], decoded);
                    else
                        decoded.push_back({ParmrkDecoder::Out::Kind::kByte, buf[i]});
                }
                // Stays false when everything read was dropped; the wait then goes on, as the
                // caller has no event to take.
                bool any = false;
                // An unpowered adapter puts nothing on the line.
                if (adapter_ && !adapter_->Profile().powered) decoded.clear();
                for (const auto& d : decoded) {
                    if (d.kind == ParmrkDecoder::Out::Kind::kBreak) {
                        if (adapter_ && adapter_->Profile().breaks == AdapterProfile::Breaks::kNone)
                            continue;
                        events_.push_back({LineEvent::Kind::kBreakMark, 0, now});
                        any = true;
                        continue;
                    }
                    // Bytes that Put has sent are counted, not compared: that many incoming bytes
                    // are dropped, neither echoed nor queued. Breaks do not count.
                    if (ownEchoPending_ > 0) {
                        --ownEchoPending_;
                        continue;
                    }
                    // The wire gives the tester its byte back before anything else.
                    if (options_.echo) ToTester(d.byte);
                    events_.push_back({LineEvent::Kind::kByte, d.byte, now});
                    any = true;
                }
                if (any) return true;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        }
        // Hang-up or error with nothing to read: do not spin on it.
        std::this_thread::sleep_for(10ms);
        if (clock_.Now() >= deadline) return false;
    }
}

// A serial device cannot tell, so its tester counts as present. A master reports POLLHUP while no
// slave is open; the poll does not wait.
bool FdLine::TesterPresent() {
    if (options_.kind != ServeOptions::Kind::kPty) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

LineEvent FdLine::Next(Clock::time_point deadline, std::stop_token st) {
    for (;;) {
        // Queued events come first, even after a stop request or past the deadline.
        if (!events_.empty()) {
            LineEvent ev = events_.front();
            events_.pop_front();
            return ev;
        }
        if (st.stop_requested()) return {LineEvent::Kind::kStopped, 0, clock_.Now()};
        if (!Serve(deadline, st)) {
            if (st.stop_requested()) return {LineEvent::Kind::kStopped, 0, clock_.Now()};
            // Serve waits in real time, while the deadline is read on clock_. A wait that ended
            // too early by that clock goes round again.
            if (clock_.Now() >= deadline) return {LineEvent::Kind::kTimeout, 0, clock_.Now()};
        }
    }
}

// Input is still echoed and queued meanwhile; the events stay for the next call of Next.
void FdLine::Idle(Clock::time_point deadline, std::stop_token st) {
    while (!st.stop_requested() && clock_.Now() < deadline) Serve(deadline, st);
}

void FdLine::Put(std::uint8_t b) {
    if (adapter_ && !adapter_->Profile().powered) return;  // no transceiver
    // ToTester keeps the order with bytes already held.
    if (adapter_ || options_.delayMaxMs > 0 || !held_.empty()) return ToTester(b);
    auto giveUp = clock_.Now() + 100ms;
    for (;;) {
        ssize_t w = ::write(fd_, &b, 1);
        if (w == 1) break;
        if (w < 0 && errno == EINTR) continue;
        // A full output is retried in waits of at most 10 ms, so giveUp is looked at in between.
        if (w < 0 && errno == EAGAIN && clock_.Now() < giveUp) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        return;  // nobody takes it: lost, as on a line without a listener
    }
    if (options_.ownEcho) {
        ++ownEchoPending_;
        // Take the byte back off the line before the tester's answer can come.
        auto until = clock_.Now() + kOwnEchoWait;
        while (ownEchoPending_ > 0 && clock_.Now() < until)
            if (!Serve(until, {})) break;
        // An echo that did not come must not cost the tester a later byte.
        ownEchoPending_ = 0;
    }
}

void ServeOnFd(int fd, const Scenario& scenario, const ServeOptions& options, std::stop_token st,
               std::shared_ptr<UnitLog> log, vpdiag::Clock& clock) {
    FdLine line(fd, options, clock);
    RunUnit(line, scenario, std::move(log), std::move(st), options.trace, clock);
}

bool SetRawLine(int fd, bool markBreaks, bool evenParity) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (evenParity) t.c_cflag |= PARENB;
    // IGNBRK would discard breaks and BRKINT would flush the input or raise a signal; IXON would
    // take 0x11 and 0x13 out of the data as flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | IXON | IXOFF);
    if (markBreaks) t.c_iflag |= PARMRK | INPCK;
    // With both at 0 a read returns at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

Pty Pty::Open() {
    // When a later step throws, the destructor of p closes what is already open.
    Pty p;
    p.master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master_ < 0) ThrowErrno("posix_openpt");
    char name[128];
    if (::grantpt(p.master_) != 0 || ::unlockpt(p.master_) != 0 ||
        ::ptsname_r(p.master_, name, sizeof name) != 0)
        ThrowErrno("pseudo-terminal");
    p.slavePath_ = name;
    p.slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (p.slave_ < 0) ThrowErrno("open pseudo-terminal slave");
    // Raw: no line editing and no echo by the terminal layer, which would hand
    // the unit its own bytes back. Settings made on the master act on the slave
    // (and are refused), and the master's own side is raw from the start.
    if (!SetRawLine(p.slave_, false, false)) ThrowErrno("tcsetattr");
    int flags = ::fcntl(p.master_, F_GETFL);
    ::fcntl(p.master_, F_SETFL, flags | O_NONBLOCK);
    return p;
}

void Pty::CloseOwnSlave() {
    if (slave_ >= 0) ::close(slave_);
    // Keeps the destructor from closing a number that may since belong to another descriptor.
    slave_ = -1;
}

// The source is left with -1 in both places, so each descriptor has one owner.
Pty::Pty(Pty&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slavePath_(std::move(other.slavePath_)) {}

Pty& Pty::operator=(Pty&& other) noexcept {
    if (this != &other) {
        this->~Pty();
        master_ = std::exchange(other.master_, -1);
        slave_ = std::exchange(other.slave_, -1);
        slavePath_ = std::move(other.slavePath_);
    }
    return *this;
}

Pty::~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

int OpenSerialDevice(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowErrno(path.c_str());
    if (!SetRawLine(fd, true, true)) {
        int e = errno;
        ::close(fd);
        // Closing may overwrite errno, and the exception should carry the reason the setup failed.
        errno = e;
        ThrowErrno("tcsetattr");
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

}  // namespace vpsim
