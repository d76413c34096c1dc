#include "port/termios_transport.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "port/com_port.h"
#include "port/errors.h"
#include "port/port_name.h"

namespace vpdiag {

namespace {

// A write may take 100 ms per byte plus 100 ms in total, then it gives up
// without an error, as the line's write time-out does.
constexpr std::chrono::milliseconds kWritePerByte{100};
constexpr std::chrono::milliseconds kWriteConstant{100};

[[noreturn]] void Fail(const char* step, int code) { throw SerialError(step, code); }

}  // namespace

std::unique_ptr<Transport> OpenTermiosTransport(const std::string& portName, Clock& clock) {
    const PortTarget target = ResolvePortName(portName);
    if (target.kind != PortTarget::Kind::kDevice) Fail(serial_msg::kOpen, ENOENT);
    return std::make_unique<TermiosTransport>(target.devicePath, clock);
}

std::unique_ptr<Transport> OpenSerialTransport(const std::string& portName, Clock& clock) {
    return OpenTermiosTransport(portName, clock);
}

TermiosTransport::TermiosTransport(const std::string& devicePath, Clock& clock) : clock_(clock) {
    // Non-blocking: reads never wait, and a modem-control line cannot hold the open.
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) Fail(serial_msg::kOpen, errno);
    bool exclusive = false;
    try {
        // A name that reaches a regular file, /dev/null or any other non-terminal
        // must be refused here, before a single byte could be written into it.
        termios probe{};
        if (::tcgetattr(fd_, &probe) != 0) Fail(serial_msg::kSetCommState, errno);

        // Exclusive use. TIOCEXCL refuses later opens by other users but not by
        // root; the advisory lock refuses a second tester whoever runs it. The
        // lock is taken first so that a refused opener leaves the holder's
        // exclusive flag alone.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            Fail(serial_msg::kOpen, e == EWOULDBLOCK ? EBUSY : e);
        }
        if (::ioctl(fd_, TIOCEXCL) != 0) Fail(serial_msg::kOpen, errno);
        exclusive = true;

        SetUpLine();
        SetLowLatency();
    } catch (...) {
        if (exclusive) ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

TermiosTransport::~TermiosTransport() {
    if (fd_ < 0) return;
    RestoreLowLatency();
    // The exclusive flag lives on the terminal, not on this descriptor: while
    // another descriptor keeps the terminal open it would outlast us.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

namespace {

// The flags KLineSettings() decides on; the rest is left as the driver has it.
constexpr tcflag_t kIflags = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                             ICRNL | IXON | IXOFF | IXANY;
constexpr tcflag_t kOflags = OPOST;
constexpr tcflag_t kLflags = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kCflags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD;

// A pseudo-terminal has no wire and no parity bit: the kernel keeps it at
// 8 data bits without parity whatever is asked.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;  // Unix98 and legacy pty slaves
}

}  // namespace

termios KLineSettings(const termios& current) {
    termios tio = current;
    // Raw bytes both ways: no line editing, echo, signals or translations.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    // The unit's parity is not checked: a byte with a parity error is taken as it is.
    tio.c_iflag |= IGNPAR;
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, even parity, one stop bit; no hardware handshake on a K-line adapter.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
    // Reads return at once with what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    return tio;
}

void TermiosTransport::SetUpLine() {
    termios current{};
    if (::tcgetattr(fd_, &current) != 0) Fail(serial_msg::kSetCommState, errno);
    const termios want = KLineSettings(current);
    // tcsetattr() succeeds when any part of the request was carried out, and
    // glibc reports EINVAL when none was (which is also the case when the line
    // already had all the rest). Either way what counts is what the driver
    // holds afterwards, so it is read back and compared.
    if (::tcsetattr(fd_, TCSANOW, &want) != 0 && errno != EINVAL) {
        Fail(serial_msg::kSetCommState, errno);
    }
    termios got{};
    if (::tcgetattr(fd_, &got) != 0) Fail(serial_msg::kSetCommState, errno);
    tcflag_t cflags = kCflags;
    if (IsPseudoTerminal(fd_)) cflags &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    const bool held = (got.c_iflag & kIflags) == (want.c_iflag & kIflags) &&
                      (got.c_oflag & kOflags) == (want.c_oflag & kOflags) &&
                      (got.c_lflag & kLflags) == (want.c_lflag & kLflags) &&
                      (got.c_cflag & cflags) == (want.c_cflag & cflags) &&
                      ::cfgetispeed(&got) == B9600 && ::cfgetospeed(&got) == B9600 &&
                      got.c_cc[VMIN] == 0 && got.c_cc[VTIME] == 0;
    if (!held) Fail(serial_msg::kSetCommState, EINVAL);

    // DTR and RTS held off: some adapters draw power from them or key the
    // line with RTS. A pseudo-terminal has no modem lines and says so.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        Fail(serial_msg::kSetCommState, errno);
    }
    // The driver's queue sizes and the read time-outs have no counterpart to
    // set here: the kernel sizes its own buffers, VMIN/VTIME 0 make reads
    // return at once, and the write bound is kept by Write().
}

// USB serial adapters (FTDI above all) hold received bytes for up to 16 ms
// before passing them on, which is longer than the unit waits for a
// complement. The low-latency flag makes the driver pass them on at once
// (ftdi_sio sets its latency timer to 1 ms for it). Drivers that refuse it
// (a pseudo-terminal, a plain UART without the ioctl, a user without the
// right) leave the line as it is and the port opens all the same.
void TermiosTransport::SetLowLatency() {
    serial_struct ser{};
    if (::ioctl(fd_, TIOCGSERIAL, &ser) != 0) return;
    constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
    if (ser.flags & kLowLatency) {
        lowLatency_ = LowLatency::kAlreadySet;
        return;  // already on: nothing to restore
    }
    savedSerialFlags_ = ser.flags;
    ser.flags |= kLowLatency;
    if (::ioctl(fd_, TIOCSSERIAL, &ser) != 0) {
        lowLatency_ = LowLatency::kRefused;
        return;
    }
    lowLatencySet_ = true;
    lowLatency_ = LowLatency::kSet;
}

void TermiosTransport::RestoreLowLatency() noexcept {
    if (!lowLatencySet_) return;
    serial_struct ser{};
    if (::ioctl(fd_, TIOCGSERIAL, &ser) != 0) return;
    constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
    ser.flags = (ser.flags & ~kLowLatency) | (savedSerialFlags_ & kLowLatency);
    ::ioctl(fd_, TIOCSSERIAL, &ser);
    lowLatencySet_ = false;
}

std::size_t TermiosTransport::BytesWaiting() {
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) Fail(serial_msg::kClearCommError, errno);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t TermiosTransport::Read(std::uint8_t* buf, std::size_t n) {
    if (n == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        Fail(serial_msg::kRead, errno);
    }
}

void TermiosTransport::Write(const std::uint8_t* buf, std::size_t n) {
    const auto deadline = clock_.Now() + kWriteConstant + kWritePerByte * static_cast<long>(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd_, buf + done, n - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail(serial_msg::kWrite, errno);
        // The output queue is full: wait for room, but not past the bound.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.Now());
        if (left.count() <= 0) return;  // timed out: the rest is not sent
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR) Fail(serial_msg::kWrite, errno);
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) Fail(serial_msg::kWrite, EIO);
    }
}

void TermiosTransport::Purge(bool input, bool output) {
    if (!input && !output) return;
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (::tcflush(fd_, which) != 0) Fail(serial_msg::kPurge, errno);
}

void TermiosTransport::Break(bool on) {
    if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) Fail(serial_msg::kBreak, errno);
}

}  // namespace vpdiag
